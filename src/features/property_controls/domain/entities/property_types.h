#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

// The UVC image properties; each member's integer is its SDK id.
enum class UvcPropertyType {
  brightness = 0,
  contrast,
  hue,
  saturation,
  sharpness,
  gamma,
  colorEnable,
  whiteBalance,
  backlightCompensation,
  gain,
  pan,
  tilt,
  roll,
  zoom,
  exposure,
  iris,
  focus
};

// The ISP image properties; each member's integer is its SDK id.
enum class IspPropertyType {
  brightness = 0,
  contrast,
  saturation,
  whiteBalanceMode,
  whiteBalanceTemperature,
  exposureMode,
  exposureTime,
  exposureMinTime,
  exposureMaxTime,
  exposureGain,
  gamma,
  sharpness,
  backlightCompensation,
  specialEffectMode,
  denoise,
  flipMode,
  pan,
  tilt,
  zoom,
  flickMode,
  jpegQuality,
  triggerMode,
  ehdrMode,
  ehdrExposureMinNumber,
  ehdrExposureMaxNumber,
  ehdrRatioMin,
  ehdrRatioMax
};

constexpr int value(UvcPropertyType t) { return static_cast<int>(t); }
constexpr int value(IspPropertyType t) { return static_cast<int>(t); }
std::string displayName(UvcPropertyType t);
std::string displayName(IspPropertyType t);
std::string memberName(UvcPropertyType t);
std::string memberName(IspPropertyType t);
// "UvcPropertyType.brightness", "IspPropertyType.exposureTime".
std::string toString(UvcPropertyType t);
std::string toString(IspPropertyType t);
// True for hue, iris and focus: shown but never adjustable.
bool isDisabled(UvcPropertyType t);
std::vector<UvcPropertyType> allUvcPropertyTypes();
std::vector<IspPropertyType> allIspPropertyTypes();

enum class UvcPropertyGroup { whiteBalance, exposure, imageAdjust };
std::vector<UvcPropertyType> properties(UvcPropertyGroup group);
// whiteBalance, exposure, imageAdjust joined (12 types); a new list on each call.
std::vector<UvcPropertyType> uvcAllProperties();

enum class IspPropertyGroup { whiteBalance, regionOfInterest };
std::vector<IspPropertyType> properties(IspPropertyGroup group);

// Either kind of property type.
using PropertyType = std::variant<UvcPropertyType, IspPropertyType>;
std::string displayName(const PropertyType& t);
std::string toString(const PropertyType& t);
inline bool isUvc(const PropertyType& t) { return std::holds_alternative<UvcPropertyType>(t); }

// Manual (0) or auto (1); a flag read from the camera is auto only when it is 1.
enum class PropertyMode { manual = 0, auto_ = 1 };
constexpr int value(PropertyMode m) { return static_cast<int>(m); }
constexpr PropertyMode propertyModeFromFlag(int flag) { return flag == 1 ? PropertyMode::auto_ : PropertyMode::manual; }
// "PropertyMode.auto", "PropertyMode.manual".
std::string toString(PropertyMode m);

// The current setting of one property (UVC or ISP, by its type).
class BasePropertyEntity {
 public:
  BasePropertyEntity(PropertyType type, int value, PropertyMode mode) : type_(type), value_(value), mode_(mode) {}

  const PropertyType& type() const { return type_; }
  int value() const { return value_; }
  PropertyMode mode() const { return mode_; }
  bool isUvc() const { return kv::isUvc(type_); }
  // True for the disabled UVC types; ISP entities are never disabled.
  bool isDisabled() const;

  BasePropertyEntity copyWith(std::optional<PropertyMode> mode, std::optional<int> value) const {
    return {type_, value.value_or(value_), mode.value_or(mode_)};
  }
  // "UvcPropertyEntity(type: ..., value: ..., mode: ..., isDisabled: ...)" or
  // "IspPropertyEntity(type: ..., value: ..., mode: ...)".
  std::string toString() const;

  bool operator==(const BasePropertyEntity&) const = default;

 private:
  PropertyType type_;
  int value_;
  PropertyMode mode_;
};

inline BasePropertyEntity UvcPropertyEntity(UvcPropertyType type, int value, PropertyMode mode) {
  return {type, value, mode};
}
inline BasePropertyEntity IspPropertyEntity(IspPropertyType type, int value, PropertyMode mode) {
  return {type, value, mode};
}

struct PropertyRangeEntity {
  int min = 0;
  int max = 100;
  int step = 1;
  int defaultValue = 0;

  // "PropertyRangeEntity(min: <min>, max: <max>, step: <step>, default: <default>)".
  std::string toString() const;
  bool operator==(const PropertyRangeEntity&) const = default;
};

// One property of one camera. Equal keys have the same device path and the same type member.
class PropertyKey {
 public:
  PropertyKey(CameraEntity camera, PropertyType type) : camera_(std::move(camera)), type_(type) {}

  const CameraEntity& camera() const { return camera_; }
  const std::string& devicePath() const { return camera_.devicePath(); }
  const PropertyType& type() const { return type_; }
  bool isUvc() const { return kv::isUvc(type_); }
  UvcPropertyType uvcType() const { return std::get<UvcPropertyType>(type_); }
  IspPropertyType ispType() const { return std::get<IspPropertyType>(type_); }

  bool operator==(const PropertyKey& other) const { return devicePath() == other.devicePath() && type_ == other.type_; }
  bool operator<(const PropertyKey& other) const {
    return std::tie(devicePath(), type_) < std::tie(other.devicePath(), other.type_);
  }

 private:
  CameraEntity camera_;
  PropertyType type_;
};

class UvcPropertyKey : public PropertyKey {
 public:
  UvcPropertyKey(CameraEntity camera, UvcPropertyType type) : PropertyKey(std::move(camera), type) {}
};

class IspPropertyKey : public PropertyKey {
 public:
  IspPropertyKey(CameraEntity camera, IspPropertyType type) : PropertyKey(std::move(camera), type) {}
};

inline UvcPropertyKey uvcKey(const CameraEntity& camera, UvcPropertyType type) { return {camera, type}; }
inline IspPropertyKey ispKey(const CameraEntity& camera, IspPropertyType type) { return {camera, type}; }
inline PropertyKey keyFor(const CameraEntity& camera, const PropertyType& type) { return {camera, type}; }
inline PropertyKey keyFor(const CameraEntity& camera, UvcPropertyType type) { return uvcKey(camera, type); }
inline PropertyKey keyFor(const CameraEntity& camera, IspPropertyType type) { return ispKey(camera, type); }

// "ControlMode.uvc" or "ControlMode.isp", as property log lines print a control mode.
std::string controlModeLogText(ControlMode mode);

// Any other enumeration is not a property type: std::invalid_argument
// "Invalid property type <value> for control mode ControlMode.<mode>".
template <class E>
requires std::is_enum_v<E> PropertyKey keyFor(const CameraEntity& camera, E type) {
  throw std::invalid_argument("Invalid property type " + std::to_string(static_cast<long long>(type)) +
                              " for control mode " + controlModeLogText(camera.controlMode()));
}

// The ISP properties the control panel shows, in section order.
struct IspSectionConfig {
  static const std::vector<IspPropertyType>& whiteBalance();
  static const std::vector<IspPropertyType>& exposure();
  static const std::vector<IspPropertyType>& imageAdjust();
  static const std::vector<IspPropertyType>& regionOfInterest();
  static const std::vector<IspPropertyType>& ehdr();
  // The five lists joined (25 types).
  static std::vector<IspPropertyType> allProperties();
  // All 25 with eHDR support, else the first four lists (20 types).
  static std::vector<IspPropertyType> getPropertiesForCamera(bool supportsEhdr);
};

}  // namespace kv
