/*
 * Plugs the profile feature into hooks owned by other parts: an importer object, an export dialog
 * opener and two section builders. The widgets are created only when a hook's callback runs, not
 * at registration.
 */
#include "features/profile_management/presentation/widgets/profile_view_registrations.h"

#include "features/profile_management/presentation/utils/profile_file_importer.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/presentation/widgets/osp_profile_settings_content.h"
#include "features/profile_management/presentation/widgets/profile_settings_content.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/layout/layout_view_factories.h"

namespace kv {

void registerProfileViews() {
  ProfileImporter::install(std::make_shared<ProfileFileImporter>());
  FileContent::setExportProfileOpener([](QWidget* context) { return ExportProfileDialog::show(context); });
  // Each builder makes a fresh panel per call, owned by the Qt parent it is given.
  LayoutViewFactories::setSectionContent(
      SectionType::profileSettings, [](QWidget* parent) -> QWidget* { return new ProfileSettingsContent(parent); });
  LayoutViewFactories::setSectionContent(SectionType::ospProfileSettings, [](QWidget* parent) -> QWidget* {
    return new OSPProfileSettingsContent(parent);
  });
}

}  // namespace kv
