/*
 * Turns a grid type and a canvas size into the shapes to draw, in the units of that size. Line
 * grids fill the list of lines, the square sets the outline, and off leaves both empty.
 */
#include "features/preview_overlay/domain/utils/grid_geometry.h"

#include <algorithm>

namespace kv {

namespace {

// The square of the golden ratio, so dividing by it gives the smaller part of a golden section: a
// width of 1000 puts lines near 382 and 618.
constexpr double kGoldenRatioPlusOne = 2.618;

void addVertical(GridShapes& shapes, double x, double height) { shapes.lines.push_back({x, 0, x, height}); }
void addHorizontal(GridShapes& shapes, double y, double width) { shapes.lines.push_back({0, y, width, y}); }

}  // namespace

GridShapes gridShapes(GridType type, double width, double height) {
  GridShapes shapes;
  // A canvas without area gives no shapes.
  if (width <= 0 || height <= 0) return shapes;
  switch (type) {
    case GridType::off:
      break;
    case GridType::ruleOfThirds:
      addVertical(shapes, width / 3, height);
      addVertical(shapes, 2 * width / 3, height);
      addHorizontal(shapes, height / 3, width);
      addHorizontal(shapes, 2 * height / 3, width);
      break;
    case GridType::goldenRatio: {
      const double a = width / kGoldenRatioPlusOne;
      const double c = height / kGoldenRatioPlusOne;
      addVertical(shapes, a, height);
      addVertical(shapes, width - a, height);
      addHorizontal(shapes, c, width);
      addHorizontal(shapes, height - c, width);
      break;
    }
    case GridType::crosshairs:
      addVertical(shapes, width / 2, height);
      addHorizontal(shapes, height / 2, width);
      break;
    case GridType::square: {
      // The shorter side, centred on both axes, so a portrait picture keeps it inside.
      const double side = std::min(width, height);
      // On 1920 x 1080 the side is 1080 and the square starts at x 420, y 0.
      shapes.outline = GridRect{(width - side) / 2, (height - side) / 2, side, side};
      break;
    }
  }
  return shapes;
}

}  // namespace kv
