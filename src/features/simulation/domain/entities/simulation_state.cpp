#include "features/simulation/domain/entities/simulation_state.h"

namespace kv {

SimulationState::SimulationState(SimulationLayoutType layout, SimulationSlots slots)
    : data_(std::make_shared<const Data>(Data{layout, std::move(slots)})) {}

SimulationState SimulationState::initial() {
  SimulationSlots slots;
  for (int i = 0; i < slotCount(SimulationLayoutType::simulation8); ++i) slots.emplace(i, SimulationSlot::empty(i));
  return SimulationState(SimulationLayoutType::simulation8, std::move(slots));
}

std::optional<SimulationSlot> SimulationState::getSlot(int index) const {
  auto it = slots().find(index);
  if (it == slots().end()) return std::nullopt;
  return it->second;
}

std::vector<SimulationSlot> SimulationState::slotsWithCameras() const {
  std::vector<SimulationSlot> out;
  for (const auto& [index, slot] : slots()) {
    if (slot.hasCamera()) out.push_back(slot);
  }
  return out;
}

std::vector<SimulationSlot> SimulationState::streamingSlots() const {
  std::vector<SimulationSlot> out;
  for (const auto& [index, slot] : slots()) {
    if (slot.isStreaming) out.push_back(slot);
  }
  return out;
}

SimulationState SimulationState::copyWithSlot(int index, SimulationSlot slot) const {
  SimulationSlots next = slots();
  next.insert_or_assign(index, std::move(slot));
  return SimulationState(layout(), std::move(next));
}

SimulationState SimulationState::copyWithSlots(const SimulationSlots& changed) const {
  SimulationSlots next = slots();
  for (const auto& [index, slot] : changed) next.insert_or_assign(index, slot);
  return SimulationState(layout(), std::move(next));
}

SimulationState SimulationState::copyWithLayout(SimulationLayoutType newLayout) const {
  if (newLayout == layout()) return *this;
  const int oldCount = slotCount(layout());
  const int newCount = slotCount(newLayout);
  SimulationSlots next;
  if (newCount > oldCount) {
    next = slots();
    for (int i = oldCount; i < newCount; ++i) next.insert_or_assign(i, SimulationSlot::empty(i));
    return SimulationState(newLayout, std::move(next));
  }
  for (int i = 0; i < newCount; ++i) next.emplace(i, SimulationSlot::empty(i));
  int target = 0;
  for (const auto& slot : slotsWithCameras()) {
    if (target >= newCount) break;
    next.insert_or_assign(target, slot.copyWith(target));
    ++target;
  }
  return SimulationState(newLayout, std::move(next));
}

std::string SimulationState::toString() const {
  return "SimulationState(layout: " + iconName(layout()) + ", slots: " + std::to_string(slots().size()) +
         ", cameras: " + std::to_string(cameraCount()) + ", streaming: " + std::to_string(streamingCount()) + ")";
}

bool SimulationState::operator==(const SimulationState& other) const {
  return isSameAs(other) || (layout() == other.layout() && slots() == other.slots());
}

}  // namespace kv
