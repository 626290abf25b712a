#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <optional>

#include "presentation/providers/logo_provider.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

class QLabel;
class QHBoxLayout;

namespace kv {

class DialogTextField;
class ThemedTextButton;

// Chooses the logo: the maker's, none, a short text or an SVG file, with a live preview. The
// choice is handed to the logo holder on "OK"; refusals leave the dialog open.
class CustomizeLogoDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 700;

  explicit CustomizeLogoDialog(QWidget* context);
  static QCoro::Task<> show(QWidget* context);

  std::optional<LogoMode> mode() const { return mode_; }
  QString customText() const;
  const std::optional<QString>& svgPath() const { return svgPath_; }

  // The dialog's own check: a text that is not blank for a text logo, a path for an SVG logo.
  bool isValidInput() const;
  // The trimmed text, or none when it is blank.
  std::optional<QString> validatedCustomText() const;

  RadioOptionCard<LogoMode>* card(LogoMode mode) const;
  DialogTextField* textField() const { return textField_; }
  QLabel* counterLabel() const { return counter_; }
  FileSelectorField* svgField() const { return svgField_; }
  QWidget* preview() const { return preview_; }
  ThemedTextButton* okButton() const { return ok_; }

  void setMode(LogoMode mode);
  void pressOk();

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  void takeProviderValues();
  void refresh();
  void rebuildPreview();
  static QCoro::Task<> handleOk(QPointer<CustomizeLogoDialog> self);

  std::optional<LogoMode> mode_;
  std::optional<QString> svgPath_;
  bool saving_ = false;

  QWidget* previewBox_ = nullptr;
  QHBoxLayout* previewLayout_ = nullptr;
  QWidget* preview_ = nullptr;
  std::vector<QLabel*> headings_;
  RadioOptionCard<LogoMode>* defaultCard_ = nullptr;
  RadioOptionCard<LogoMode>* hideCard_ = nullptr;
  RadioOptionCard<LogoMode>* textCard_ = nullptr;
  RadioOptionCard<LogoMode>* svgCard_ = nullptr;
  DialogTextField* textField_ = nullptr;
  QLabel* counter_ = nullptr;
  FileSelectorField* svgField_ = nullptr;
  ThemedTextButton* ok_ = nullptr;
};

}  // namespace kv
