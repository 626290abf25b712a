/*
 * Maps the ISP settings to and from key-value form through one table of keys and member pointers.
 * Writing and reading both walk that table, so a field added to the struct is stored and restored
 * only once it has a row here.
 */
#include "features/profile_management/domain/entities/isp_profile_settings_entity.h"

namespace kv {

// The array size must equal the number of rows: too many rows don't compile, while too few would
// leave entries with a null key that the loops below would use.
const std::array<IspProfileSettingsEntity::Field, 27>& IspProfileSettingsEntity::fields() {
  using E = IspProfileSettingsEntity;
  static const std::array<Field, 27> table = {{
      {"BacklightCompensation", &E::backlightCompensation},
      {"Brightness", &E::brightness},
      {"Contrast", &E::contrast},
      {"Denoise", &E::denoise},
      {"ExposureGain", &E::exposureGain},
      {"ExposureMaxTime", &E::exposureMaxTime},
      {"ExposureMinTime", &E::exposureMinTime},
      {"ExposureMode", &E::exposureMode},
      {"ExposureTime", &E::exposureTime},
      {"FlickMode", &E::flickMode},
      {"FlipMode", &E::flipMode},
      {"Gamma", &E::gamma},
      {"JpegQual", &E::jpegQual},
      {"Pan", &E::pan},
      {"Saturation", &E::saturation},
      {"Sharpness", &E::sharpness},
      {"SpecialEffectMode", &E::specialEffectMode},
      {"Tilt", &E::tilt},
      {"WhiteBalanceMode", &E::whiteBalanceMode},
      {"WhiteBalanceTemperature", &E::whiteBalanceTemperature},
      {"Zoom", &E::zoom},
      {"eHDRMode", &E::eHDRMode},
      {"eHDRExposureMinNumber", &E::eHDRExposureMinNumber},
      {"eHDRExposureMaxNumber", &E::eHDRExposureMaxNumber},
      {"eHDRRatioMin", &E::eHDRRatioMin},
      {"eHDRRatioMax", &E::eHDRRatioMax},
      {"MaxFPS", &E::maxFps},
  }};
  return table;
}

IspProfileSettingsEntity IspProfileSettingsEntity::copyWith(std::optional<int> newMaxFps) const {
  IspProfileSettingsEntity copy = *this;
  // An empty argument means no change, so this method can't clear the field; passing 0 stores 0.
  if (newMaxFps) copy.maxFps = newMaxFps;
  return copy;
}

nlohmann::ordered_json IspProfileSettingsEntity::toMap() const {
  nlohmann::ordered_json map = nlohmann::ordered_json::object();
  for (const Field& field : fields()) {
    // The test is on presence, not on the number, so a stored 0 is written. ordered_json keeps
    // insertion order, which makes the table's order the written order.
    if (const auto& value = this->*field.member) map[field.key] = *value;
  }
  return map;
}

IspProfileSettingsEntity IspProfileSettingsEntity::fromMap(const std::map<std::string, int>& values) {
  IspProfileSettingsEntity entity;
  for (const Field& field : fields()) {
    // Keys are compared exactly, including case: "eHDRMode" is found, "EHDRMode" is not.
    if (auto it = values.find(field.key); it != values.end()) entity.*field.member = it->second;
  }
  return entity;
}

}  // namespace kv
