/*
 * Turns a widget size and a layout into slot rectangles with integer arithmetic. cellRects pads
 * the widget and divides what is left into one or two rows, which splitRow cuts into cells.
 * slotRect then takes one such cell and either keeps it or shrinks it through fitted16By9.
 */
#include "features/simulation/presentation/utils/grid_geometry.h"

#include <algorithm>

namespace kv {

namespace {

// `count` cells of equal width across `row`, `gap` apart.
void splitRow(const QRect& row, int count, int gap, std::vector<QRect>& out) {
  // Four cells in a 968 px row with 12 px gaps get (968 - 36) / 4 = 233 px each; a division
  // remainder stays unused at the right end.
  const int cellWidth = std::max(0, (row.width() - gap * (count - 1)) / count);
  for (int i = 0; i < count; ++i) out.emplace_back(row.x() + i * (cellWidth + gap), row.y(), cellWidth, row.height());
}

}  // namespace

std::vector<QRect> GridGeometry::cellRects(SimulationLayoutType layout, QSize size) {
  const QRect area(kPaddingLeft, kPaddingTop, std::max(0, size.width() - kPaddingLeft - kPaddingRight),
                   std::max(0, size.height() - kPaddingTop - kPaddingBottom));
  // The order of appending matters: a cell's position in the list is its slot index.
  std::vector<QRect> cells;
  const int halfHeight = std::max(0, (area.height() - kGap) / 2);
  const QRect top(area.x(), area.y(), area.width(), halfHeight);
  const QRect bottom(area.x(), area.y() + halfHeight + kGap, area.width(), halfHeight);
  switch (layout) {
    case SimulationLayoutType::simulation8:
      splitRow(top, 4, kGap, cells);
      splitRow(bottom, 4, kGap, cells);
      break;
    case SimulationLayoutType::simulation4:
      splitRow(top, 2, kGap, cells);
      splitRow(bottom, 2, kGap, cells);
      break;
    case SimulationLayoutType::simulation2:
      splitRow(area, 2, kGap, cells);
      break;
    case SimulationLayoutType::simulation1:
      cells.push_back(area);
      break;
  }
  return cells;
}

QRect GridGeometry::fitted16By9(const QRect& area) {
  // Tries the full width first and falls back to the full height when the box is too tall: 400x200
  // gives 400x225, then 355x200, 22 px in from the left.
  int width = area.width();
  int height = width * 9 / 16;
  if (height > area.height()) {
    height = area.height();
    width = height * 16 / 9;
  }
  return QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

QRect GridGeometry::slotRect(SimulationLayoutType layout, const QRect& cell) {
  if (layout == SimulationLayoutType::simulation8) return cell;
  return fitted16By9(cell);
}

}  // namespace kv
