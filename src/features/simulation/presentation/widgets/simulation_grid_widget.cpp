/*
 * Arranges a fixed set of slot widgets into the cells of the current layout. The constructor makes
 * them all, and place, run on each state change and resize, reads the state afresh and decides for
 * each index whether to show the slot, a placeholder or nothing. The slots follow their own
 * content, so place deals only with layout, geometry and visibility.
 */
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"

#include <QPainter>

#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/utils/grid_geometry.h"
#include "features/simulation/presentation/widgets/camera_slot_widget.h"

namespace kv::simulation_grid {

namespace {

// A cell whose slot the state does not hold.
class InvalidSlotBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.drawText(rect(), Qt::AlignCenter, "Invalid Slot");
  }
};

}  // namespace

SimulationGridWidget::SimulationGridWidget(QWidget* parent) : QWidget(parent) {
  auto holder = ProviderContainer::root().read(simulationProviderRefactored);
  layout_ = holder->state().layout();
  for (int i = 0; i < kSlots; ++i) {
    // A slot the state lacks still gets a widget, started as empty, so slots_ has no null entries
    // and place can use them unchecked.
    auto slot = holder->state().getSlot(i);
    slots_[static_cast<size_t>(i)] = new CameraSlotWidget(slot ? *slot : SimulationSlot::empty(i), layout_, this);
  }
  stateSub_ = ProviderContainer::root().listen(simulationProviderRefactored, [this] { place(); });
  place();
}

CameraSlotWidget* SimulationGridWidget::slotWidget(int index) const {
  return index >= 0 && index < kSlots ? slots_[static_cast<size_t>(index)] : nullptr;
}

QWidget* SimulationGridWidget::invalidSlotBox(int index) const {
  if (index < 0 || index >= kSlots) return nullptr;
  QWidget* box = invalid_[static_cast<size_t>(index)];
  // isVisibleTo asks whether the box would show if the grid did, so the answer holds even while
  // the grid itself is hidden.
  return box && box->isVisibleTo(this) ? box : nullptr;
}

// An index is in one of three cases: beyond the layout's cells (both widgets hidden), in the
// layout but not held by the state (placeholder shown), or held (slot shown). With four cells,
// indexes 4 to 7 fall in the first case, and the inLayout test also guards the access to cells.
void SimulationGridWidget::place() {
  const auto state = ProviderContainer::root().read(simulationProviderRefactored)->state();
  layout_ = state.layout();
  const auto cells = GridGeometry::cellRects(layout_, size());
  for (int i = 0; i < kSlots; ++i) {
    auto* slot = slots_[static_cast<size_t>(i)];
    QWidget*& invalid = invalid_[static_cast<size_t>(i)];
    const bool inLayout = i < static_cast<int>(cells.size());
    const bool held = inLayout && state.getSlot(i).has_value();
    if (inLayout && !held) {
      // Made on first need and then kept, only hidden and shown again.
      if (!invalid) invalid = new InvalidSlotBox(this);
      invalid->setGeometry(GridGeometry::slotRect(layout_, cells[static_cast<size_t>(i)]));
      invalid->show();
    } else if (invalid) {
      invalid->hide();
    }
    if (held) {
      slot->setLayoutType(layout_);
      slot->setGeometry(GridGeometry::slotRect(layout_, cells[static_cast<size_t>(i)]));
    }
    slot->setVisible(held);
  }
}

void SimulationGridWidget::resizeEvent(QResizeEvent*) { place(); }

}  // namespace kv::simulation_grid
