#pragma once

// The camera SDK's enumerations. The integer of each member is what crosses the native boundary;
// memberName() is the bare member name ("exposureTime"), toString() the text form ("KyFlipMode.normal").

#include <span>
#include <string>
#include <string_view>

namespace kv {

enum class KyImageFormat {
  none = 0,
  yuy2 = 1,
  uyvy = 2,
  nv12 = 3,
  mjpg = 4,
  bgra = 5,
  bgrx = 6,
  bgr = 7,
  rgb16 = 8,
  rgb = 9
};

enum class KyCameraInterfaceType { usb = 0, mipiCsi2 = 1, ethernet = 2, unknown = -1 };

enum class KyUsbDeviceSpeed { low = 0, full = 1, high = 2, superSpeed = 3, superSpeedPlus = 4, unknown = 5 };

enum class KyOspProfileFlag { disabled = 0, enabled = 1, enabledAndSave = 2 };

enum class KyAeModeStatus { manualExp = 0, autoExp = 1, autoGain = 2 };

enum class KyAwbModeStatus { manualTemperatureWb = 0, autoWb = 1 };

enum class KyFlickerMode { disable = 0, hz50 = 1, hz60 = 2, auto_ = 3 };

enum class KyFlipMode { normal = 0, hMirror = 1, vMirror = 2, rotate180 = 3 };

enum class KyEffectMode { normal = 0, blackWhite = 1, grayscale = 2, negative = 3, sketch = 4 };

enum class KyEhdrMode { enable = 0, disable = 1 };

enum class KyUvcImageProperties {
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

enum class KyIspImageProperties {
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
  ehdrRatioMax,
  ehdrAtmWeight,
  ehdrAtmMax
};

// The integer of a member: `value` of the mode and format enumerations.
constexpr int value(KyImageFormat e) { return static_cast<int>(e); }
constexpr int value(KyUsbDeviceSpeed e) { return static_cast<int>(e); }
constexpr int value(KyOspProfileFlag e) { return static_cast<int>(e); }
constexpr int value(KyAeModeStatus e) { return static_cast<int>(e); }
constexpr int value(KyAwbModeStatus e) { return static_cast<int>(e); }
constexpr int value(KyFlickerMode e) { return static_cast<int>(e); }
constexpr int value(KyFlipMode e) { return static_cast<int>(e); }
constexpr int value(KyEffectMode e) { return static_cast<int>(e); }
constexpr int value(KyEhdrMode e) { return static_cast<int>(e); }
// `code` and `label` of an interface type ("USB", "MIPI_CSI2", "ETHERNET", "UNKNOWN").
constexpr int code(KyCameraInterfaceType e) { return static_cast<int>(e); }
std::string label(KyCameraInterfaceType e);
// The label of a format: the member name in upper case ("YUY2", "MJPG").
std::string label(KyImageFormat e);
// `propertyId` of the property enumerations (equals the member's position).
constexpr int propertyId(KyUvcImageProperties e) { return static_cast<int>(e); }
constexpr int propertyId(KyIspImageProperties e) { return static_cast<int>(e); }

// The member name alone, e.g. "exposureTime", "mipiCsi2", "auto".
std::string memberName(KyImageFormat e);
std::string memberName(KyCameraInterfaceType e);
std::string memberName(KyUsbDeviceSpeed e);
std::string memberName(KyOspProfileFlag e);
std::string memberName(KyAeModeStatus e);
std::string memberName(KyAwbModeStatus e);
std::string memberName(KyFlickerMode e);
std::string memberName(KyFlipMode e);
std::string memberName(KyEffectMode e);
std::string memberName(KyEhdrMode e);
std::string memberName(KyUvcImageProperties e);
std::string memberName(KyIspImageProperties e);

// The text form "Type.member"; for KyUsbDeviceSpeed the speed ("5Gbit/s").
std::string toString(KyImageFormat e);
std::string toString(KyCameraInterfaceType e);
std::string toString(KyUsbDeviceSpeed e);
std::string toString(KyOspProfileFlag e);
std::string toString(KyAeModeStatus e);
std::string toString(KyAwbModeStatus e);
std::string toString(KyFlickerMode e);
std::string toString(KyFlipMode e);
std::string toString(KyEffectMode e);
std::string toString(KyEhdrMode e);
std::string toString(KyUvcImageProperties e);
std::string toString(KyIspImageProperties e);

// Conversions from native integers and texts; an unknown input gives the stated default member.
KyImageFormat kyImageFormatFromValue(int value);                               // else none
KyOspProfileFlag kyOspProfileFlagFromValue(int value);                         // else disabled
KyAeModeStatus kyAeModeStatusFromValue(int value);                             // else manualExp
KyAwbModeStatus kyAwbModeStatusFromValue(int value);                           // else manualTemperatureWb
KyCameraInterfaceType kyCameraInterfaceTypeFromString(std::string_view text);  // by label, any case; else unknown

// All members of an enumeration, in declaration order (the member's position is its index).
template <class E>
std::span<const E> kyMembers();
template <>
std::span<const KyImageFormat> kyMembers<KyImageFormat>();
template <>
std::span<const KyCameraInterfaceType> kyMembers<KyCameraInterfaceType>();
template <>
std::span<const KyUsbDeviceSpeed> kyMembers<KyUsbDeviceSpeed>();
template <>
std::span<const KyOspProfileFlag> kyMembers<KyOspProfileFlag>();
template <>
std::span<const KyAeModeStatus> kyMembers<KyAeModeStatus>();
template <>
std::span<const KyAwbModeStatus> kyMembers<KyAwbModeStatus>();
template <>
std::span<const KyFlickerMode> kyMembers<KyFlickerMode>();
template <>
std::span<const KyFlipMode> kyMembers<KyFlipMode>();
template <>
std::span<const KyEffectMode> kyMembers<KyEffectMode>();
template <>
std::span<const KyEhdrMode> kyMembers<KyEhdrMode>();
template <>
std::span<const KyUvcImageProperties> kyMembers<KyUvcImageProperties>();
template <>
std::span<const KyIspImageProperties> kyMembers<KyIspImageProperties>();

}  // namespace kv
