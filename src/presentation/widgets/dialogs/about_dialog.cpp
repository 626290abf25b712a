#include "presentation/widgets/dialogs/about_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/config/app_version.h"
#include "core/widgets/svg_helper.h"
#include "features/app_update/presentation/providers/app_update_providers.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {
constexpr QRgb kLogoColor = 0xFF003A66;
}

AboutDialog::AboutDialog(QWidget* context) : SettingsDialog(context, "About", kWidth) {
  panel()->setFixedHeight(kHeight);
  logo_ = new SvgIconWidget(SvgHelper::loadSvg("koviraviewer", argb(kLogoColor), std::nullopt, 260), panel());
  content()->addWidget(logo_, 0, Qt::AlignHCenter);
  content()->addSpacing(8);
  version_ = new QLabel(panel());
  version_->setAlignment(Qt::AlignCenter);
  content()->addWidget(version_);
  QPointer<AboutDialog> self(this);
  updateState_ = ProviderContainer::root().listen<AppUpdateUIState>(
      appUpdateUIStateProvider, [self](const AppUpdateUIState&, const AppUpdateUIState&) {
        if (self) self->refreshVersionRow();
      });
  refreshVersionRow();
  sdk_ = new QLabel("KoviraSDK: Loading...", panel());
  sdk_->setAlignment(Qt::AlignCenter);
  content()->addWidget(sdk_);
  content()->addStretch(1);
  for (const char* line : {"KoviraViewer shows and controls Kovira USB and MIPI cameras.",
                           "Kovira camera products and support: www.kovira.com"}) {
    auto* note = new QLabel(line, panel());
    note->setAlignment(Qt::AlignCenter);
    notes_.push_back(note);
    content()->addWidget(note);
  }
  applyTheme(theme());
  spawn(readSdkVersion(QPointer<AboutDialog>(this)));
}

QCoro::Task<> AboutDialog::show(QWidget* context) { co_await openAndWait(new AboutDialog(context)); }

void AboutDialog::applyTheme(const ThemeColors& theme) {
  if (!version_) return;
  applyTextStyle(version_, TextStyle{16, 600, theme.primaryColor});
  applyTextStyle(sdk_, TextStyle{16, 600, theme.primaryColor});
  for (QLabel* note : notes_) applyTextStyle(note, TextStyle{12, 400, argb(colors::kBorderGrey)});
}

void AboutDialog::refreshVersionRow() {
  version_->setText("Version: " + QString::fromUtf8(AppVersion::version.data(), AppVersion::version.size()));
}

QCoro::Task<> AboutDialog::readSdkVersion(QPointer<AboutDialog> self) {
  const std::string version = co_await AppVersion::getKoviraSdkVersion();
  if (self) self->sdk_->setText("KoviraSDK: " + QString::fromStdString(version));
}

}  // namespace kv
