#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/simulation/domain/entities/simulation_layout_type.h"
#include "features/simulation/domain/entities/simulation_slot.h"

namespace kv {

using SimulationSlots = std::map<int, SimulationSlot>;

// The grid: its layout and exactly the slots 0 to slotCount - 1. An immutable value whose data
// is shared between copies, so that "the same state" (isSameAs) can be told from an equal one.
class SimulationState {
 public:
  SimulationState(SimulationLayoutType layout, SimulationSlots slots);

  // Layout simulation8 with eight empty slots.
  static SimulationState initial();

  SimulationLayoutType layout() const { return data_->layout; }
  const SimulationSlots& slots() const { return data_->slots; }
  std::optional<SimulationSlot> getSlot(int index) const;
  // In ascending slot order.
  std::vector<SimulationSlot> slotsWithCameras() const;
  std::vector<SimulationSlot> streamingSlots() const;
  int cameraCount() const { return static_cast<int>(slotsWithCameras().size()); }
  int streamingCount() const { return static_cast<int>(streamingSlots().size()); }
  // The grid has no stored form.
  bool hasSavedState() const { return false; }

  SimulationState copyWithSlot(int index, SimulationSlot slot) const;
  SimulationState copyWithSlots(const SimulationSlots& changed) const;
  // The same layout gives this very state; a smaller one packs the occupied slots from 0 up.
  SimulationState copyWithLayout(SimulationLayoutType newLayout) const;

  bool isSameAs(const SimulationState& other) const { return data_ == other.data_; }
  // "SimulationState(layout: simulation8, slots: 8, cameras: 0, streaming: 0)".
  std::string toString() const;
  bool operator==(const SimulationState& other) const;

 private:
  struct Data {
    SimulationLayoutType layout;
    SimulationSlots slots;
  };
  std::shared_ptr<const Data> data_;
};

}  // namespace kv
