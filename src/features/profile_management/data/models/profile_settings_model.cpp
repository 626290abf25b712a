/*
 * Moves the settings of a profile between its JSON object and the entity. The strict reader checks
 * that the keys are there and a few shapes, then passes the same object to the lenient reader,
 * which does the conversion for both.
 */
#include "features/profile_management/data/models/profile_settings_model.h"

#include "features/profile_management/data/models/camera_profile_settings_model.h"
#include "features/profile_management/data/models/profile_date_text.h"
#include "features/profile_management/data/models/profile_json_values.h"

namespace kv {
namespace {

using Json = nlohmann::ordered_json;

bool present(const Json& json, const char* key) {
  auto it = json.find(key);
  return it != json.end() && !it->is_null();
}

}  // namespace

ProfileSettingsModel ProfileSettingsModel::fromJson(const Json& json) {
  using namespace profile_json;
  requireObject(json, "profile");
  ProfileSettingsModel model;
  // A null or absent block is replaced by an empty object, so each camera member takes its own
  // default; a null passed on as it is would be refused by requireObject.
  model.cameraProfile =
      CameraProfileSettingsModel::fromJson(present(json, "CameraProfile") ? json.at("CameraProfile") : Json::object());
  model.controlMode = textOr(json, "ControlMode", "ISP", "");
  const std::string date = textOr(json, "GenerateDate", "", "");
  // An absent date arrives as "" and fails the pattern like any other text that is no date, so
  // both end up as the current time. A number or an object has already raised in textOr.
  model.generateDate = parseProfileDate(date).value_or(currentProfileDateTime());
  model.productName = textOr(json, "ProductName", "", "");
  model.profileVersion = textOr(json, "ProfileVersion", "2", "");
  model.uid = textOr(json, "UID", "", "");
  // An absent or null set is left unset instead of being filled with defaults, and toJson then
  // leaves its key out again.
  if (present(json, "ISPProfiles")) {
    model.ispProfiles = IspProfileSettingsEntity::fromMap(integerMap(json.at("ISPProfiles"), "ISPProfiles"));
  }
  if (present(json, "UVCProfiles")) {
    model.uvcProfiles = UvcProfileSettingsEntity::fromMap(integerMap(json.at("UVCProfiles"), "UVCProfiles"));
  }
  return model;
}

ProfileSettingsModel ProfileSettingsModel::fromJsonWithValidation(const Json& json) {
  // The first absent key in this order is the one reported. A null member counts as there, so
  // {"UID": null} passes and takes its default in fromJson.
  for (const char* key : {"CameraProfile", "ControlMode", "GenerateDate", "ProductName", "ProfileName",
                          "ProfileVersion", "UID", "ISPProfiles", "UVCProfiles"}) {
    if (!json.contains(key)) throw ProfileValidationError(std::string("Missing required field: ") + key);
  }
  const Json& camera = json.at("CameraProfile");
  if (!camera.is_object()) throw ProfileValidationError("CameraProfile must be an object");
  // Must come before the member check below, which would report only a missing Framerate. When
  // both names are there, FPS is ignored.
  if (camera.contains("FPS") && !camera.contains("Framerate")) {
    throw ProfileValidationError("Invalid field name: use \"Framerate\" instead of \"FPS\"");
  }
  for (const char* member : {"Framerate", "Height", "PixelFormat", "Width"}) {
    if (!camera.contains(member)) throw ProfileValidationError(std::string("Missing CameraProfile field: ") + member);
  }
  const Json& mode = json.at("ControlMode");
  if (!mode.is_string() || (mode != "ISP" && mode != "UVC")) {
    throw ProfileValidationError("ControlMode must be either \"ISP\" or \"UVC\"");
  }
  if (!json.at("ISPProfiles").is_object()) throw ProfileValidationError("ISPProfiles must be an object");
  if (!json.at("UVCProfiles").is_object()) throw ProfileValidationError("UVCProfiles must be an object");
  return fromJson(json);
}

Json ProfileSettingsModel::toJson(const std::string& profileName) const {
  Json json = Json::object();
  json["CameraProfile"] = CameraProfileSettingsModel::fromEntity(cameraProfile).toJson();
  json["ControlMode"] = controlMode;
  json["GenerateDate"] = formatProfileDate(generateDate);
  json["ProductName"] = productName;
  json["ProfileName"] = profileName;
  json["ProfileVersion"] = profileVersion;
  json["UID"] = uid;
  if (ispProfiles) json["ISPProfiles"] = ispProfiles->toMap();
  if (uvcProfiles) json["UVCProfiles"] = uvcProfiles->toMap();
  return json;
}

}  // namespace kv
