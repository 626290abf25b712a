#include "features/preview_overlay/domain/entities/grid_type.h"

namespace kv {

std::string gridTypeName(GridType type) {
  switch (type) {
    case GridType::off:
      return "off";
    case GridType::ruleOfThirds:
      return "ruleOfThirds";
    case GridType::goldenRatio:
      return "goldenRatio";
    case GridType::crosshairs:
      return "crosshairs";
    case GridType::square:
      return "square";
  }
  return "off";
}

std::string gridTypeLabel(GridType type) {
  switch (type) {
    case GridType::off:
      return "Off";
    case GridType::ruleOfThirds:
      return "Rule of Thirds";
    case GridType::goldenRatio:
      return "Golden Ratio";
    case GridType::crosshairs:
      return "Crosshairs";
    case GridType::square:
      return "Square";
  }
  return "Off";
}

std::string gridTypeSvgName(GridType type) {
  switch (type) {
    case GridType::off:
      return "grid_off";
    case GridType::ruleOfThirds:
      return "grid_rule_of_thirds";
    case GridType::goldenRatio:
      return "grid_golden_ratio";
    case GridType::crosshairs:
      return "grid_crosshairs";
    case GridType::square:
      return "grid_square";
  }
  return "grid_off";
}

GridType gridTypeFromString(const std::string& name) {
  for (GridType type : kAllGridTypes) {
    if (gridTypeName(type) == name) return type;
  }
  return GridType::off;
}

}  // namespace kv
