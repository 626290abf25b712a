#pragma once

#include <string>

namespace kv {

// The grid's layouts, in the order of the layout buttons.
enum class SimulationLayoutType { simulation8, simulation4, simulation2, simulation1 };

int slotCount(SimulationLayoutType layout);
// The layout's SVG asset name, also its name in log lines ("simulation8", ...).
std::string iconName(SimulationLayoutType layout);

}  // namespace kv
