/*
 * Gives the lists of property types that make up a profile, one for each control mode. The ISP
 * list depends on the camera's eHDR support, while the UVC list is constant. The converters turn a
 * type without a reading into 0.
 */
#include "features/profile_management/domain/entities/profile_property_definitions.h"

namespace kv {

// With eHDR, these are the same types that IspProfilePropertyConverter looks up. A type added here
// also needs a settings field and a lookup there, or its reading is dropped.
std::vector<IspPropertyType> ProfilePropertyDefinitions::getIspPropertiesForCamera(bool supportsEhdr) {
  using T = IspPropertyType;
  std::vector<IspPropertyType> types = {T::backlightCompensation,
                                        T::brightness,
                                        T::contrast,
                                        T::denoise,
                                        T::exposureGain,
                                        T::exposureMaxTime,
                                        T::exposureMinTime,
                                        T::exposureMode,
                                        T::exposureTime,
                                        T::flickMode,
                                        T::flipMode,
                                        T::gamma,
                                        T::jpegQuality,
                                        T::pan,
                                        T::saturation,
                                        T::sharpness,
                                        T::specialEffectMode,
                                        T::tilt,
                                        T::whiteBalanceMode,
                                        T::whiteBalanceTemperature,
                                        T::zoom};
  if (supportsEhdr) {
    // Appending keeps the first 21 entries in the same order for both kinds of camera.
    types.insert(types.end(),
                 {T::ehdrMode, T::ehdrExposureMinNumber, T::ehdrExposureMaxNumber, T::ehdrRatioMin, T::ehdrRatioMax});
  }
  return types;
}

std::vector<UvcPropertyType> ProfilePropertyDefinitions::uvcProperties() {
  using T = UvcPropertyType;
  // Twelve types feed fourteen settings fields, because exposure and white balance each carry a
  // mode beside their value. That is why no separate mode types are listed, unlike in the ISP
  // list.
  return {T::backlightCompensation,
          T::brightness,
          T::contrast,
          T::gain,
          T::exposure,
          T::gamma,
          T::pan,
          T::saturation,
          T::sharpness,
          T::tilt,
          T::whiteBalance,
          T::zoom};
}

}  // namespace kv
