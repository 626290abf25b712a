#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_store_opener.h"
#include "features/camera_management/domain/entities/preferred_stream_format.h"
#include "features/capture_tools/domain/entities/capture_formats.h"

namespace kv {

class PreferenceStore;

// The user's capture and stream options: the snapshot format, the video codec and the stream
// format the automatic format choice favours. Stored by display name; the first two are also
// handed to the native image-capture and video-record libraries. UI thread only.
class OptionsPreferencesService : public NotifierBase {
  Q_OBJECT
 public:
  using StoreOpener = PreferenceStoreOpener;

  static constexpr const char* kImageFormatKey = "saved_image_format";
  static constexpr const char* kVideoEncodeTypeKey = "video_encode_type";
  static constexpr const char* kPreferredStreamFormatKey = "preferred_stream_format";

  // Default opener: PreferenceStore::instance(). The native hand-off goes through the
  // SetImageFormatPreferenceUseCase and SetVideoEncodingPreferenceUseCase of the service locator.
  OptionsPreferencesService();
  explicit OptionsPreferencesService(StoreOpener openStore);
  ~OptionsPreferencesService() override;

  // Loads the stored options and hands image format and codec to the native libraries: at once,
  // or, while the first-frame gate is held, the values current when it opens. Never fails outward.
  QCoro::Task<> initialize();

  // Each does nothing when the value is unchanged; otherwise stores all three values off the
  // window's thread (values that cannot be stored are reported to PreferenceSaveFailures).
  QCoro::Task<> setImageFormat(SavedImageFormat format);
  QCoro::Task<> setVideoEncodeType(VideoEncodeType type);
  QCoro::Task<> setPreferredStreamFormat(PreferredStreamFormat format);

  SavedImageFormat imageFormat() const { return imageFormat_; }                           // default jpg
  VideoEncodeType videoEncodeType() const { return videoEncodeType_; }                    // default h264
  PreferredStreamFormat preferredStreamFormat() const { return preferredStreamFormat_; }  // default mjpg
  bool isInitialized() const { return initialized_; }

 private:
  // Starts storing the three values.
  void save();
  std::string valuesText() const;
  QCoro::Task<> handOffToNative();

  StoreOpener openStore_;
  std::shared_ptr<PreferenceStore> store_;
  SavedImageFormat imageFormat_ = SavedImageFormat::jpg;
  VideoEncodeType videoEncodeType_ = VideoEncodeType::h264;
  PreferredStreamFormat preferredStreamFormat_ = PreferredStreamFormat::mjpg;
  bool initialized_ = false;
};

// The service locator's instance.
extern const Provider<std::shared_ptr<OptionsPreferencesService>> optionsPreferencesServiceProvider;

}  // namespace kv
