#pragma once

#include <optional>
#include <string>

#include "features/firmware_management/domain/entities/firmware_info_entity.h"

namespace kv {

// How a slot's camera is set up once its stream runs.
enum class CameraConfigType { defaultConfig, ospProfile, profile };

// "Default", "OSP Profile", "Profile".
std::string displayName(CameraConfigType type);
// "CameraConfigType.profile".
std::string toString(CameraConfigType type);

struct CameraConfig {
  CameraConfigType type = CameraConfigType::defaultConfig;
  // Type profile only.
  std::optional<std::string> profileName;
  std::optional<int> profileIndex;
  // Read from the camera when it was put into the slot.
  std::optional<FirmwareInfoEntity> firmwareInfo;

  static CameraConfig defaultConfig() { return {}; }
  // "CameraConfig(type: <displayName>, profile: <profileName>)".
  std::string toString() const;
  bool operator==(const CameraConfig&) const = default;
};

}  // namespace kv
