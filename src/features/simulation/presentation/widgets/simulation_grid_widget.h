#pragma once

#include <QWidget>
#include <array>

#include "core/platform/state/provider.h"
#include "features/simulation/domain/entities/simulation_layout_type.h"

namespace kv::simulation_grid {

class CameraSlotWidget;

// The grid's slots, arranged by the current layout. The eight slot views live as long as the grid
// and are only moved, shown or hidden when the grid state changes.
class SimulationGridWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSlots = 8;

  explicit SimulationGridWidget(QWidget* parent = nullptr);

  SimulationLayoutType layoutType() const { return layout_; }
  CameraSlotWidget* slotWidget(int index) const;
  // The "Invalid Slot" box of a cell whose slot the state does not hold, or nullptr.
  QWidget* invalidSlotBox(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  SimulationLayoutType layout_;
  std::array<CameraSlotWidget*, kSlots> slots_{};
  std::array<QWidget*, kSlots> invalid_{};
  ProviderSubscription stateSub_;
};

}  // namespace kv::simulation_grid
