/*
 * Reads and writes one profile; its name and its settings share one JSON level, so the same object
 * is handed on to ProfileSettingsModel.
 */
#include "features/profile_management/data/models/profile_model.h"

#include "features/profile_management/data/models/profile_json_values.h"
#include "features/profile_management/data/models/profile_settings_model.h"

namespace kv {

ProfileModel ProfileModel::fromJson(const nlohmann::ordered_json& json) {
  profile_json::requireObject(json, "profile");
  ProfileModel model;
  model.profileName = profile_json::textOr(json, "ProfileName", "", "");
  // contains is also true for a null member, so {"CameraProfile": null} yields settings filled
  // with defaults.
  if (json.contains("CameraProfile") || json.contains("ISPProfiles")) {
    model.settings = ProfileSettingsModel::fromJson(json).toEntity();
  }
  return model;
}

nlohmann::ordered_json ProfileModel::toJson() const {
  if (!settings) return {{"ProfileName", profileName}};
  return ProfileSettingsModel::fromEntity(*settings).toJson(profileName);
}

}  // namespace kv
