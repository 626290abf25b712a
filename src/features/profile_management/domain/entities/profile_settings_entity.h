#pragma once

#include <optional>
#include <string>

#include "features/profile_management/domain/entities/camera_profile_settings_entity.h"
#include "features/profile_management/domain/entities/isp_profile_settings_entity.h"
#include "features/profile_management/domain/entities/profile_date_time.h"
#include "features/profile_management/domain/entities/uvc_profile_settings_entity.h"

namespace kv {

// What a saved profile holds.
struct ProfileSettingsEntity {
  CameraProfileSettingsEntity cameraProfile{};
  // "ISP" or "UVC" as the application writes it; other cases may come from files.
  std::string controlMode = "ISP";
  ProfileDateTime generateDate{};
  // The device name of the camera the settings were captured from.
  std::string productName{};
  std::string profileVersion = "2";
  std::string uid{};
  std::optional<IspProfileSettingsEntity> ispProfiles{};
  std::optional<UvcProfileSettingsEntity> uvcProfiles{};

  bool operator==(const ProfileSettingsEntity&) const = default;
};

}  // namespace kv
