#pragma once

#include <nlohmann/json.hpp>

#include "features/profile_management/domain/entities/camera_profile_settings_entity.h"

namespace kv {

// "CameraProfile": {"Framerate", "Height", "PixelFormat", "Width"} with the defaults 30, 1080,
// "MJPG", 1920 for absent or null members.
struct CameraProfileSettingsModel : CameraProfileSettingsEntity {
  // Raises ProfileFormatError for a member of the wrong type.
  static CameraProfileSettingsModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  static CameraProfileSettingsModel fromEntity(const CameraProfileSettingsEntity& entity) { return {entity}; }
  CameraProfileSettingsEntity toEntity() const { return *this; }
};

}  // namespace kv
