/*
 * Registers a factory that builds the Simulation page under whatever parent the content area
 * passes, so no widget is created at registration time.
 */
#include "features/simulation/presentation/widgets/simulation_view_registrations.h"

#include "features/simulation/presentation/widgets/simulation_content_refactored.h"
#include "presentation/widgets/content/content_view_factories.h"

namespace kv {

void registerSimulationViews() {
  ContentViewFactories::setSimulationContent(
      [](QWidget* parent) -> QWidget* { return new simulation_grid::SimulationContentRefactored(parent); });
}

}  // namespace kv
