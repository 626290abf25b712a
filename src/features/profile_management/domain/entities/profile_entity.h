#pragma once

#include <optional>
#include <string>

#include "features/profile_management/domain/entities/profile_settings_entity.h"

namespace kv {

// One named profile; without settings it was added but never saved.
struct ProfileEntity {
  std::string profileName{};
  std::optional<ProfileSettingsEntity> settings{};

  bool operator==(const ProfileEntity&) const = default;
};

}  // namespace kv
