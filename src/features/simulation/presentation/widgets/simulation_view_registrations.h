#pragma once

namespace kv {

// Puts the grid into the content area's Simulation tab.
void registerSimulationViews();

}  // namespace kv
