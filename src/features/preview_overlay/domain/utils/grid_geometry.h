#pragma once

#include <optional>
#include <vector>

#include "features/preview_overlay/domain/entities/grid_type.h"

namespace kv {

struct GridLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const GridLine&) const = default;
};

struct GridRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const GridRect&) const = default;
};

// What a grid draws on a canvas of `width` x `height`: lines, and for the square an outline.
struct GridShapes {
  std::vector<GridLine> lines;
  std::optional<GridRect> outline;
};

GridShapes gridShapes(GridType type, double width, double height);

}  // namespace kv
