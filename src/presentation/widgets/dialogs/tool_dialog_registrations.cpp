#include "presentation/widgets/dialogs/tool_dialog_registrations.h"

#include "core/platform/async.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/about_dialog.h"
#include "presentation/widgets/dialogs/customize_logo_dialog.h"
#include "presentation/widgets/dialogs/general_settings_dialog.h"
#include "presentation/widgets/dialogs/theme_selector_dialog.h"
#include "presentation/widgets/layout/layout_view_factories.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"

namespace kv {

void registerToolDialogs() {
  AppSettingsMenu::setDialogOpener(SettingsMenuEntry::general,
                                   [](QWidget* context) { spawn(GeneralSettingsDialog::show(context)); });
  AppSettingsMenu::setDialogOpener(SettingsMenuEntry::colorTheme,
                                   [](QWidget* context) { spawn(ThemeSelectorDialog::show(context)); });
  AppSettingsMenu::setDialogOpener(SettingsMenuEntry::customizeLogo,
                                   [](QWidget* context) { spawn(CustomizeLogoDialog::show(context)); });
  AppSettingsMenu::setDialogOpener(SettingsMenuEntry::about,
                                   [](QWidget* context) { spawn(AboutDialog::show(context)); });
  LayoutViewFactories::setSectionContent(SectionType::file,
                                         [](QWidget* parent) -> QWidget* { return new FileContent(parent); });
}

}  // namespace kv
