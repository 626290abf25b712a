#pragma once

#include <map>
#include <optional>
#include <string>

#include "features/simulation/domain/entities/simulation_state.h"

namespace kv {

// The pure transitions of the grid state. A refused transition returns the state it was given
// (the same value) and logs; nothing here touches a device, a stream or a texture.
class SimulationSlotService {
 public:
  bool canAssignCamera(const SimulationState& state, int index, const CameraEntity& camera) const;
  // Does not check canAssignCamera; the new slot is not streaming.
  SimulationState assignCamera(const SimulationState& state, int index, const CameraEntity& camera,
                               CameraConfigType type, std::optional<FirmwareInfoEntity> firmwareInfo = std::nullopt,
                               std::optional<std::string> profileName = std::nullopt,
                               std::optional<int> profileIndex = std::nullopt) const;
  SimulationState removeCamera(const SimulationState& state, int index) const;
  SimulationState updateStreamingState(const SimulationState& state, int index, bool isStreaming) const;
  SimulationState updateMultipleStreamingStates(const SimulationState& state, const std::map<int, bool>& flags) const;
  SimulationState updateCameraInSlot(const SimulationState& state, int index, const CameraEntity& camera) const;
};

}  // namespace kv
