#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "features/profile_management/domain/entities/camera_profile_entity.h"

namespace kv {

// One camera's profile set in the store: {"DefaultProfile": index, "profiles": [profile, ...]}.
struct CameraProfileModel : CameraProfileEntity {
  // Lenient ("DefaultProfile" 0 and "profiles" empty when absent or null); raises
  // ProfileFormatError for a value of the wrong type.
  static CameraProfileModel fromJson(const std::string& deviceName, const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  static CameraProfileModel fromEntity(const CameraProfileEntity& entity) { return {entity}; }
  CameraProfileEntity toEntity() const { return *this; }

  // The list operations of the store; none checks an index.
  CameraProfileModel setDefaultProfile(int index) const;
  // Appends the profile and selects it.
  CameraProfileModel addProfile(ProfileEntity profile) const;
  // Removes the profile at `index`; the selection follows the profile that moved into the
  // removed place, or the new last one, and is 0 for an empty list.
  CameraProfileModel removeProfile(int index) const;
  CameraProfileModel copyWith(std::optional<int> defaultProfileIndex,
                              std::optional<std::vector<ProfileEntity>> newProfiles = std::nullopt) const;
};

}  // namespace kv
