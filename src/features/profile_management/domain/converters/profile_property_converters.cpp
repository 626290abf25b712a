/*
 * Flattens a list of property readings into the fixed value set of a UVC or an ISP profile. One
 * pass over the list files the readings of the wanted enum type into maps, and then each settings
 * field is filled by looking up its type there. Both converters share these helpers and keep no
 * state between calls.
 */
#include "features/profile_management/domain/converters/profile_property_converters.h"

#include <map>

namespace kv {
namespace {

// The values and modes of one enum's properties; both maps are filled together, so they hold the
// same keys.
template <class Type>
struct Readings {
  std::map<Type, int> values;
  std::map<Type, int> modes;
};

template <class Type>
Readings<Type> readingsOf(const std::vector<BasePropertyEntity>& properties) {
  Readings<Type> readings;
  for (const BasePropertyEntity& property : properties) {
    // The type is a variant, so get_if gives null for an entity of the other enum and the loop
    // skips it. One mixed list can therefore be passed to both converters.
    const Type* type = std::get_if<Type>(&property.type());
    if (!type) continue;
    // Assignment overwrites: of two brightness entities with 10 and then 40, 40 remains.
    readings.values[*type] = property.value();
    readings.modes[*type] = value(property.mode());
  }
  return readings;
}

// The caller can't tell a missing type from one that was read as 0.
template <class Type>
int valueOr0(const std::map<Type, int>& map, Type type) {
  auto it = map.find(type);
  return it == map.end() ? 0 : it->second;
}

}  // namespace

UvcProfileSettingsEntity UvcProfilePropertyConverter::propertiesToProfileSettings(
    const std::vector<BasePropertyEntity>& properties) const {
  using T = UvcPropertyType;
  const auto r = readingsOf<UvcPropertyType>(properties);
  UvcProfileSettingsEntity s;
  s.backlightCompensation = valueOr0(r.values, T::backlightCompensation);
  s.brightness = valueOr0(r.values, T::brightness);
  s.contrast = valueOr0(r.values, T::contrast);
  s.exposureGain = valueOr0(r.values, T::gain);
  // Exposure and white balance are one UVC type each but feed two fields. An exposure with value
  // 120 and mode 1 gives exposureMode 1 and exposureTime 120.
  s.exposureMode = valueOr0(r.modes, T::exposure);
  s.exposureTime = valueOr0(r.values, T::exposure);
  s.gamma = valueOr0(r.values, T::gamma);
  s.pan = valueOr0(r.values, T::pan);
  s.saturation = valueOr0(r.values, T::saturation);
  s.sharpness = valueOr0(r.values, T::sharpness);
  s.tilt = valueOr0(r.values, T::tilt);
  s.whiteBalanceMode = valueOr0(r.modes, T::whiteBalance);
  s.whiteBalanceTemperature = valueOr0(r.values, T::whiteBalance);
  s.zoom = valueOr0(r.values, T::zoom);
  return s;
}

IspProfileSettingsEntity IspProfilePropertyConverter::propertiesToProfileSettings(
    const std::vector<BasePropertyEntity>& properties) const {
  using T = IspPropertyType;
  // ISP modes are property types of their own, such as exposureMode, so the values map is enough
  // here.
  const auto v = readingsOf<IspPropertyType>(properties).values;
  IspProfileSettingsEntity s;
  s.backlightCompensation = valueOr0(v, T::backlightCompensation);
  s.brightness = valueOr0(v, T::brightness);
  s.contrast = valueOr0(v, T::contrast);
  s.denoise = valueOr0(v, T::denoise);
  s.exposureGain = valueOr0(v, T::exposureGain);
  s.exposureMaxTime = valueOr0(v, T::exposureMaxTime);
  s.exposureMinTime = valueOr0(v, T::exposureMinTime);
  s.exposureMode = valueOr0(v, T::exposureMode);
  s.exposureTime = valueOr0(v, T::exposureTime);
  s.flickMode = valueOr0(v, T::flickMode);
  s.flipMode = valueOr0(v, T::flipMode);
  s.gamma = valueOr0(v, T::gamma);
  s.jpegQual = valueOr0(v, T::jpegQuality);
  s.pan = valueOr0(v, T::pan);
  s.saturation = valueOr0(v, T::saturation);
  s.sharpness = valueOr0(v, T::sharpness);
  s.specialEffectMode = valueOr0(v, T::specialEffectMode);
  s.tilt = valueOr0(v, T::tilt);
  s.whiteBalanceMode = valueOr0(v, T::whiteBalanceMode);
  s.whiteBalanceTemperature = valueOr0(v, T::whiteBalanceTemperature);
  s.zoom = valueOr0(v, T::zoom);
  s.eHDRMode = valueOr0(v, T::ehdrMode);
  s.eHDRExposureMinNumber = valueOr0(v, T::ehdrExposureMinNumber);
  s.eHDRExposureMaxNumber = valueOr0(v, T::ehdrExposureMaxNumber);
  s.eHDRRatioMin = valueOr0(v, T::ehdrRatioMin);
  s.eHDRRatioMax = valueOr0(v, T::ehdrRatioMax);
  // No property type supplies this number. Setting 0 makes the field present, so toMap writes it;
  // copyWith can replace it.
  s.maxFps = 0;
  return s;
}

}  // namespace kv
