#pragma once

#include <array>
#include <string>

namespace kv {

// Composition grids laid over the preview; the order is the index.
enum class GridType { off = 0, ruleOfThirds = 1, goldenRatio = 2, crosshairs = 3, square = 4 };

inline constexpr std::array<GridType, 5> kAllGridTypes = {GridType::off, GridType::ruleOfThirds, GridType::goldenRatio,
                                                          GridType::crosshairs, GridType::square};

// "off", "ruleOfThirds", "goldenRatio", "crosshairs", "square".
std::string gridTypeName(GridType type);
// The tooltip: "Off", "Rule of Thirds", ...
std::string gridTypeLabel(GridType type);
// The SVG asset of the type's button: "grid_off", "grid_rule_of_thirds", ...
std::string gridTypeSvgName(GridType type);
// The type named `name`; off for any other text.
GridType gridTypeFromString(const std::string& name);

}  // namespace kv
