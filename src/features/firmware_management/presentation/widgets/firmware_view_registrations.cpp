#include "features/firmware_management/presentation/widgets/firmware_view_registrations.h"

#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "presentation/widgets/layout/layout_view_factories.h"

namespace kv {

void registerFirmwareViews() {
  LayoutViewFactories::setSectionContent(SectionType::firmwareInformation, [](QWidget* parent) -> QWidget* {
    return new FirmwareInformationContent(parent);
  });
}

}  // namespace kv
