#include "features/simulation/domain/services/simulation_slot_service.h"

#include "core/utils/app_log.h"

namespace kv {

namespace {

const char* const kTag = "SimulationSlotService";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }

}  // namespace

bool SimulationSlotService::canAssignCamera(const SimulationState& state, int index, const CameraEntity& camera) const {
  if (!state.getSlot(index)) return false;
  for (const auto& slot : state.slotsWithCameras()) {
    if (slot.camera->devicePath() == camera.devicePath() && slot.index != index) return false;
  }
  return camera.isInitialized();
}

SimulationState SimulationSlotService::assignCamera(const SimulationState& state, int index, const CameraEntity& camera,
                                                    CameraConfigType type,
                                                    std::optional<FirmwareInfoEntity> firmwareInfo,
                                                    std::optional<std::string> profileName,
                                                    std::optional<int> profileIndex) const {
  auto slot = state.getSlot(index);
  if (!slot) {
    logInfo("Slot " + std::to_string(index) + " not found");
    return state;
  }
  logInfo("Assigning camera " + camera.devicePath() + " to slot " + std::to_string(index));
  CameraConfig config;
  config.type = type;
  config.firmwareInfo = std::move(firmwareInfo);
  if (type == CameraConfigType::profile) {
    config.profileName = profileName.value_or("");
    config.profileIndex = profileIndex.value_or(0);
  }
  SimulationSlot next = slot->copyWith(std::nullopt, camera.copyWith({.isOnSimulation = true}), config, false);
  logInfo("Successfully assigned camera to slot " + std::to_string(index));
  return state.copyWithSlot(index, std::move(next));
}

SimulationState SimulationSlotService::removeCamera(const SimulationState& state, int index) const {
  auto slot = state.getSlot(index);
  if (!slot || !slot->hasCamera()) {
    logInfo("Slot " + std::to_string(index) + " is already empty");
    return state;
  }
  logInfo("Removing camera from slot " + std::to_string(index));
  SimulationState next = state.copyWithSlot(index, slot->copyWithCameraCleared());
  logInfo("Successfully removed camera from slot " + std::to_string(index));
  return next;
}

SimulationState SimulationSlotService::updateStreamingState(const SimulationState& state, int index,
                                                            bool isStreaming) const {
  auto slot = state.getSlot(index);
  if (!slot) {
    logInfo("Cannot update streaming state - slot " + std::to_string(index) + " not found");
    return state;
  }
  if (!slot->hasCamera()) {
    logInfo("Cannot update streaming state - slot " + std::to_string(index) + " has no camera");
    return state;
  }
  SimulationState next =
      state.copyWithSlot(index, slot->copyWith(std::nullopt, std::nullopt, std::nullopt, isStreaming));
  logInfo("Successfully updated streaming state for slot " + std::to_string(index));
  return next;
}

SimulationState SimulationSlotService::updateMultipleStreamingStates(const SimulationState& state,
                                                                     const std::map<int, bool>& flags) const {
  SimulationSlots changed;
  for (const auto& [index, flag] : flags) {
    auto slot = state.getSlot(index);
    if (!slot || !slot->hasCamera()) continue;
    changed.insert_or_assign(index, slot->copyWith(std::nullopt, std::nullopt, std::nullopt, flag));
  }
  if (changed.empty()) return state;
  return state.copyWithSlots(changed);
}

SimulationState SimulationSlotService::updateCameraInSlot(const SimulationState& state, int index,
                                                          const CameraEntity& camera) const {
  auto slot = state.getSlot(index);
  if (!slot || !slot->hasCamera()) {
    logInfo("Cannot update camera - slot " + std::to_string(index) + " has no camera");
    return state;
  }
  return state.copyWithSlot(index, slot->copyWith(std::nullopt, camera));
}

}  // namespace kv
