#pragma once

#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

// One numbered place of the grid: its camera (none = empty), configuration and whether it is
// meant to show a live stream.
struct SimulationSlot {
  int index = 0;
  std::optional<CameraEntity> camera;
  CameraConfig config;
  bool isStreaming = false;

  static SimulationSlot empty(int index) { return SimulationSlot{index, std::nullopt, CameraConfig{}, false}; }

  bool hasCamera() const { return camera.has_value(); }
  // Arguments not given keep the current value (so it cannot take the camera out).
  SimulationSlot copyWith(std::optional<int> newIndex = std::nullopt,
                          std::optional<CameraEntity> newCamera = std::nullopt,
                          std::optional<CameraConfig> newConfig = std::nullopt,
                          std::optional<bool> newIsStreaming = std::nullopt) const;
  SimulationSlot copyWithCameraCleared() const { return empty(index); }

  // "SimulationSlot(index: 2, hasCamera: true, streaming: false, config: CameraConfigType.profile)".
  std::string toString() const;
  bool operator==(const SimulationSlot&) const = default;
};

}  // namespace kv
