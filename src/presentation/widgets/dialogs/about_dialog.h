#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>

#include "core/platform/state/provider.h"
#include "presentation/widgets/dialogs/settings_dialog.h"

class QLabel;

namespace kv {

// The application's and the camera SDK's versions; the SDK is asked at every opening.
class AboutDialog : public SettingsDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 661;
  static constexpr int kHeight = 380;

  explicit AboutDialog(QWidget* context);
  static QCoro::Task<> show(QWidget* context);

  QLabel* versionLabel() const { return version_; }
  QLabel* sdkLabel() const { return sdk_; }
  QWidget* logo() const { return logo_; }

 protected:
  void applyTheme(const ThemeColors& theme) override;

 private:
  static QCoro::Task<> readSdkVersion(QPointer<AboutDialog> self);
  void refreshVersionRow();

  QWidget* logo_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* sdk_ = nullptr;
  std::vector<QLabel*> notes_;
  // The version row watches the update state; the first watch starts the version check.
  ProviderSubscription updateState_;
};

}  // namespace kv
