#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "features/profile_management/domain/entities/profile_settings_entity.h"

namespace kv {

// The settings' part of a profile object: "CameraProfile", "ControlMode", "GenerateDate",
// "ProductName", "ProfileName" (the profile's name, written by toJson), "ProfileVersion", "UID",
// "ISPProfiles" and "UVCProfiles", in that order.
struct ProfileSettingsModel : ProfileSettingsEntity {
  // Lenient: absent (or null) keys take their defaults ("GenerateDate" absent or not a date: now).
  // Raises ProfileFormatError for a present value of the wrong type.
  static ProfileSettingsModel fromJson(const nlohmann::ordered_json& json);
  // The strict reading of an imported file: raises ProfileValidationError with the first broken
  // rule's text, then reads leniently (ProfileFormatError).
  static ProfileSettingsModel fromJsonWithValidation(const nlohmann::ordered_json& json);
  // The value sets are written only when present.
  nlohmann::ordered_json toJson(const std::string& profileName) const;

  static ProfileSettingsModel fromEntity(const ProfileSettingsEntity& entity) { return {entity}; }
  ProfileSettingsEntity toEntity() const { return *this; }
};

// A broken rule of the strict import check; its message is the user's text.
class ProfileValidationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kv
