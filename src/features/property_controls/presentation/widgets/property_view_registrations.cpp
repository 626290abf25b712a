/*
 * Hooks a factory into the layout's control mode section; no panel is built here, and each call of
 * the factory makes a new one under the given parent.
 */
#include "features/property_controls/presentation/widgets/property_view_registrations.h"

#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "presentation/widgets/layout/layout_view_factories.h"

namespace kv {

void registerPropertyViews() {
  LayoutViewFactories::setSectionContent(SectionType::controlMode,
                                         [](QWidget* parent) -> QWidget* { return new ControlModeContent(parent); });
}

}  // namespace kv
