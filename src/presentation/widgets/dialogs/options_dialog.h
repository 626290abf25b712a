#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <memory>

#include "core/services/options_preferences_service.h"
#include "presentation/widgets/dialogs/settings_dialog.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

namespace kv {

class ThemedTextButton;

// The three capture options. Edits a private copy and hands it to the options service on "OK";
// the close button and a click outside store nothing. OK waits for the service to be ready, so
// that defaults never replace the saved choices.
class OptionsDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 570;

  // `service` null: the root container's options service.
  explicit OptionsDialog(QWidget* context, std::shared_ptr<OptionsPreferencesService> service = nullptr);

  static QCoro::Task<> show(QWidget* context);

  // The dialog's labels of each value.
  static QString label(PreferredStreamFormat format);
  static QString label(SavedImageFormat format);
  static QString label(VideoEncodeType type);

  PreferredStreamFormat preferredStreamFormat() const { return streamFormat_; }
  SavedImageFormat imageFormat() const { return imageFormat_; }
  VideoEncodeType videoEncodeType() const { return videoEncodeType_; }

  ThemedDropdown<int>* streamFormatDropdown() const { return streamDropdown_; }
  ThemedDropdown<int>* imageFormatDropdown() const { return imageDropdown_; }
  ThemedDropdown<int>* videoCodecDropdown() const { return codecDropdown_; }
  ThemedTextButton* okButton() const { return ok_; }

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  void takeServiceValues();
  void refresh();
  static QCoro::Task<> save(QPointer<OptionsDialog> self);

  std::shared_ptr<OptionsPreferencesService> service_;
  bool tookServiceValues_ = false;
  bool saving_ = false;
  PreferredStreamFormat streamFormat_ = PreferredStreamFormat::mjpg;
  SavedImageFormat imageFormat_ = SavedImageFormat::jpg;
  VideoEncodeType videoEncodeType_ = VideoEncodeType::h264;

  std::vector<QLabel*> labels_;
  ThemedDropdown<int>* streamDropdown_ = nullptr;
  ThemedDropdown<int>* imageDropdown_ = nullptr;
  ThemedDropdown<int>* codecDropdown_ = nullptr;
  ThemedTextButton* ok_ = nullptr;
};

}  // namespace kv
