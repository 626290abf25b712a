#pragma once

#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_info_entity.h"
#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

// What putting a camera into a slot yields.
struct CameraAssignmentResult {
  CameraEntity camera;
  // None when the versions could not be read.
  std::optional<FirmwareInfoEntity> firmwareInfo;
  CameraConfigType selectedConfigType = CameraConfigType::defaultConfig;
  std::optional<std::string> profileName;
  std::optional<int> selectedProfileIndex;

  bool operator==(const CameraAssignmentResult&) const = default;
};

}  // namespace kv
