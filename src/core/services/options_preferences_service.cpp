/*
 * Keeps three option values in memory, writes them to the preference store as display names, and
 * passes the image format and video codec on through use cases from the service locator.
 * initialize opens the store, lays stored values over the defaults, then runs or schedules the
 * native hand-off before it marks the service initialized. A setter changes its field and starts a
 * save; the image and codec setters then await the native call before they emit changed. Saves run
 * detached, so their failures reach PreferenceSaveFailures and not the caller of the setter.
 */
#include "core/services/options_preferences_service.h"

#include <QPointer>
#include <vector>

#include "core/app_services/first_frame_gate.h"
#include "core/platform/async.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"

namespace kv {

namespace {

constexpr const char* kTag = "OptionsPreferencesService";

// The stored text under `key`, none when absent; throws when the stored value is not a text.
std::optional<std::string> readText(const PreferenceStore& store, const char* key) {
  if (!store.containsKey(key)) return std::nullopt;
  auto text = store.getString(key);
  if (!text) throw Exception(std::string("The value stored under ") + key + " is not a text");
  return text;
}

// A free coroutine with arguments taken by value, so it can finish and report even after the
// service has been destroyed.
QCoro::Task<> reportOptionsSaved(PreferenceStore::Saving saving, std::string savedText) {
  const Either<PreferenceError, Unit> saved = co_await std::move(saving);
  if (saved.isRight()) {
    devLogInfo("Saved preferences: " + savedText, kTag);
    co_return;
  }
  // Worded as a raised error, like the failures of the change itself.
  const std::string reason = errorText(std::make_exception_ptr(Exception(saved.leftValue().message)));
  devLogError("Failed to save preferences: " + reason, kTag);
  PreferenceSaveFailures::instance().report("options", reason);
}

}  // namespace

OptionsPreferencesService::OptionsPreferencesService() : OptionsPreferencesService(defaultPreferenceStoreOpener()) {}

OptionsPreferencesService::OptionsPreferencesService(StoreOpener openStore) : openStore_(std::move(openStore)) {}

OptionsPreferencesService::~OptionsPreferencesService() = default;

std::string OptionsPreferencesService::valuesText() const {
  return "imageFormat=" + imageFormat_.displayName() + ", videoEncodeType=" + videoEncodeType_.displayName() +
         ", streamFormat=" + preferredStreamFormat_.displayName();
}

QCoro::Task<> OptionsPreferencesService::initialize() {
  try {
    store_ = openStore_();
    if (!store_) throw Exception("preference store unavailable");
  } catch (...) {
    // With no store, save returns at once, so later changes last for this run only. The early
    // return also leaves initialized_ false and skips the native hand-off.
    store_.reset();
    devLogError("Failed to initialize options preferences service: " + errorText(std::current_exception()), kTag);
    co_return;
  }

  try {
    // A missing key, or a text for which fromDisplayName gives nothing, leaves the field as it
    // was.
    if (auto text = readText(*store_, kImageFormatKey)) {
      if (auto value = SavedImageFormat::fromDisplayName(*text)) imageFormat_ = *value;
    }
    if (auto text = readText(*store_, kVideoEncodeTypeKey)) {
      if (auto value = VideoEncodeType::fromDisplayName(*text)) videoEncodeType_ = *value;
    }
    if (auto text = readText(*store_, kPreferredStreamFormatKey)) {
      if (auto value = PreferredStreamFormat::fromDisplayName(*text)) preferredStreamFormat_ = *value;
    }
    devLogInfo("Loaded preferences: " + valuesText(), kTag);
  } catch (...) {
    // The keys are read in order, so a value of the wrong type under the second one keeps an image
    // format already loaded but skips the codec and the stream format. Initialization goes on with
    // that mix.
    devLogError("Failed to load preferences: " + errorText(std::current_exception()), kTag);
  }

  QPointer<OptionsPreferencesService> self(this);
  if (FirstFrameGate::isHeld()) {
    // The gate may open after the service is gone, hence the check inside the callback.
    // Initialization does not wait for the hand-off on this path.
    FirstFrameGate::whenOpen([self]() {
      if (self) spawn(self->handOffToNative());
    });
  } else {
    co_await handOffToNative();
    if (!self) co_return;
  }

  initialized_ = true;
  Q_EMIT changed();
  devLogInfo("Options preferences service initialized successfully", kTag);
}

QCoro::Task<> OptionsPreferencesService::handOffToNative() {
  QPointer<OptionsPreferencesService> self(this);
  // One try covers both calls, so an error from the image call also skips the video call.
  try {
    auto imageUseCase = sl.get<SetImageFormatPreferenceUseCase>();
    co_await imageUseCase->call(imageFormat_);
    if (!self) co_return;
    auto videoUseCase = sl.get<SetVideoEncodingPreferenceUseCase>();
    // The codec is read after the first await, so a change made during that wait is the value sent
    // here.
    co_await videoUseCase->call(videoEncodeType_);
  } catch (...) {
    if (!self) co_return;
    devLogError("Failed to set initial native preferences: " + errorText(std::current_exception()), kTag);
  }
}

void OptionsPreferencesService::save() {
  if (!store_) return;
  try {
    std::vector<PreferenceStore::Saving> savings;
    savings.push_back(store_->setString(kImageFormatKey, imageFormat_.displayName()));
    savings.push_back(store_->setString(kVideoEncodeTypeKey, videoEncodeType_.displayName()));
    savings.push_back(store_->setString(kPreferredStreamFormatKey, preferredStreamFormat_.displayName()));
    // The three writes are joined into one result, which gives one log line or one failure report
    // per save. valuesText is evaluated now, so the log names the values of this save even if an
    // option changes before it ends.
    spawn(reportOptionsSaved(PreferenceStore::allSaved(std::move(savings)), valuesText()));
  } catch (...) {
    const std::string reason = errorText(std::current_exception());
    devLogError("Failed to save preferences: " + reason, kTag);
    PreferenceSaveFailures::instance().report("options", reason);
  }
}

QCoro::Task<> OptionsPreferencesService::setImageFormat(SavedImageFormat format) {
  if (format == imageFormat_) co_return;
  imageFormat_ = format;
  // Storing starts before the native call, so a failure of that call neither stops the save nor
  // restores the old value.
  save();
  QPointer<OptionsPreferencesService> self(this);
  try {
    auto useCase = sl.get<SetImageFormatPreferenceUseCase>();
    co_await useCase->call(format);
  } catch (...) {
    if (self)
      devLogError("Failed to update native image format preference: " + errorText(std::current_exception()), kTag);
  }
  if (!self) co_return;
  // Listeners are told once the native call has ended, even if it failed, while imageFormat()
  // already returns the new value during the wait.
  Q_EMIT changed();
  devLogInfo("Image format changed to: " + format.displayName(), kTag);
}

QCoro::Task<> OptionsPreferencesService::setVideoEncodeType(VideoEncodeType type) {
  if (type == videoEncodeType_) co_return;
  videoEncodeType_ = type;
  save();
  QPointer<OptionsPreferencesService> self(this);
  try {
    auto useCase = sl.get<SetVideoEncodingPreferenceUseCase>();
    co_await useCase->call(type);
  } catch (...) {
    if (self) {
      devLogError("Failed to update native video encoding preference: " + errorText(std::current_exception()), kTag);
    }
  }
  // The service may have been destroyed during the await, so no member is touched before this
  // check.
  if (!self) co_return;
  Q_EMIT changed();
  devLogInfo("Video encode type changed to: " + type.displayName(), kTag);
}

// Nothing is awaited here, so the body runs to its end without suspending.
QCoro::Task<> OptionsPreferencesService::setPreferredStreamFormat(PreferredStreamFormat format) {
  if (format == preferredStreamFormat_) co_return;
  preferredStreamFormat_ = format;
  save();
  Q_EMIT changed();
  devLogInfo("Preferred stream format changed to: " + format.displayName(), kTag);
}

const Provider<std::shared_ptr<OptionsPreferencesService>> optionsPreferencesServiceProvider(
    "optionsPreferencesServiceProvider", [](Ref&) { return sl.get<OptionsPreferencesService>(); });

}  // namespace kv
