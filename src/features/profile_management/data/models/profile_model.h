#pragma once

#include <nlohmann/json.hpp>

#include "features/profile_management/domain/entities/profile_entity.h"

namespace kv {

// One profile object. The settings are read only when the object has "CameraProfile" or
// "ISPProfiles" (whatever their values); a profile without settings is {"ProfileName": name}.
struct ProfileModel : ProfileEntity {
  // Lenient; raises ProfileFormatError for a present value of the wrong type.
  static ProfileModel fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  static ProfileModel fromEntity(const ProfileEntity& entity) { return {entity}; }
  ProfileEntity toEntity() const { return *this; }
};

}  // namespace kv
