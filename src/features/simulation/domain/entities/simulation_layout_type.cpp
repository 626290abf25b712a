#include "features/simulation/domain/entities/simulation_layout_type.h"

namespace kv {

int slotCount(SimulationLayoutType layout) {
  switch (layout) {
    case SimulationLayoutType::simulation8:
      return 8;
    case SimulationLayoutType::simulation4:
      return 4;
    case SimulationLayoutType::simulation2:
      return 2;
    case SimulationLayoutType::simulation1:
      return 1;
  }
  return 8;
}

std::string iconName(SimulationLayoutType layout) { return "simulation" + std::to_string(slotCount(layout)); }

}  // namespace kv
