/*
 * Maps the UVC settings to and from key-value form through a single table, which both directions
 * walk, so the stored keys and their order are decided in one place.
 */
#include "features/profile_management/domain/entities/uvc_profile_settings_entity.h"

namespace kv {

// The size has to be changed together with the rows. The table is built on the first call and
// shared by reference afterwards.
const std::array<UvcProfileSettingsEntity::Field, 14>& UvcProfileSettingsEntity::fields() {
  using E = UvcProfileSettingsEntity;
  static const std::array<Field, 14> table = {{
      {"BacklightCompensation", &E::backlightCompensation},
      {"Brightness", &E::brightness},
      {"Contrast", &E::contrast},
      {"ExposureGain", &E::exposureGain},
      {"ExposureMode", &E::exposureMode},
      {"ExposureTime", &E::exposureTime},
      {"Gamma", &E::gamma},
      {"Pan", &E::pan},
      {"Saturation", &E::saturation},
      {"Sharpness", &E::sharpness},
      {"Tilt", &E::tilt},
      {"WhiteBalanceMode", &E::whiteBalanceMode},
      {"WhiteBalanceTemperature", &E::whiteBalanceTemperature},
      {"Zoom", &E::zoom},
  }};
  return table;
}

nlohmann::ordered_json UvcProfileSettingsEntity::toMap() const {
  // Starting from an explicit object makes settings without values come out as {} and not as null.
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  for (const Field& field : fields()) {
    if (const auto& value = this->*field.member) map[field.key] = *value;
  }
  return map;
}

UvcProfileSettingsEntity UvcProfileSettingsEntity::fromMap(const std::map<std::string, int>& values) {
  UvcProfileSettingsEntity entity;
  for (const Field& field : fields()) {
    // A key that isn't found leaves its field empty, so absence survives a round trip through
    // toMap.
    if (auto it = values.find(field.key); it != values.end()) entity.*field.member = it->second;
  }
  return entity;
}

}  // namespace kv
