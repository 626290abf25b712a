#pragma once

// Where the grid's slots lie: the cells of each layout inside the padded area, and the 16:9
// box a slot keeps in its cell under every layout but the eight-slot one.

#include <QRect>
#include <QSize>
#include <vector>

#include "features/simulation/domain/entities/simulation_layout_type.h"

namespace kv {

struct GridGeometry {
  static constexpr int kPaddingLeft = 16;
  static constexpr int kPaddingTop = 16;
  static constexpr int kPaddingRight = 16;
  static constexpr int kPaddingBottom = 22;
  static constexpr int kGap = 12;

  // The cells of slots 0 .. slotCount(layout)-1 in a widget of `size`, padding applied.
  static std::vector<QRect> cellRects(SimulationLayoutType layout, QSize size);
  // The slot's rectangle in `cell`: the whole cell for simulation8, else the largest centred 16:9 box.
  static QRect slotRect(SimulationLayoutType layout, const QRect& cell);
  // The largest box of aspect 16:9 centred in `area`.
  static QRect fitted16By9(const QRect& area);
};

}  // namespace kv
