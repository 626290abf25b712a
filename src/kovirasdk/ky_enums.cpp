/*
 * Turns the camera enumerations into text and back, and lists their members, all from one constant
 * table per enumeration. Each table pairs a member with its bare name; small templates search it
 * by member or by integer, or copy its members out. The name functions feed the "Type.member"
 * texts and the image format labels, while interface labels and USB speeds come from switches of
 * their own. Inputs that no table lists give a number as text or a default member instead of an
 * error. The tables must follow the declaration order in the header, because the member lists
 * promise that a member's position is its index.
 */
#include "kovirasdk/ky_enums.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace kv {
namespace {

// N is written out at each table and must equal the number of rows. Too many rows do not compile,
// but too few leave zero-filled pairs at the end: a null name and an extra member with value 0 in
// the list from kyMembers().
template <class E, std::size_t N>
using Names = std::array<std::pair<E, const char*>, N>;

// Row order matches the integers here, so mjpg sits at index 4 and has value 4. Lookups compare
// the member itself and do not rely on that; the member list does rely on the order.
constexpr Names<KyImageFormat, 10> kImageFormats{{{KyImageFormat::none, "none"},
                                                  {KyImageFormat::yuy2, "yuy2"},
                                                  {KyImageFormat::uyvy, "uyvy"},
                                                  {KyImageFormat::nv12, "nv12"},
                                                  {KyImageFormat::mjpg, "mjpg"},
                                                  {KyImageFormat::bgra, "bgra"},
                                                  {KyImageFormat::bgrx, "bgrx"},
                                                  {KyImageFormat::bgr, "bgr"},
                                                  {KyImageFormat::rgb16, "rgb16"},
                                                  {KyImageFormat::rgb, "rgb"}}};
// unknown has the integer -1 but stands last, at index 3, so position and code differ for this
// enumeration. Do not index the table with the native integer.
constexpr Names<KyCameraInterfaceType, 4> kInterfaceTypes{{{KyCameraInterfaceType::usb, "usb"},
                                                           {KyCameraInterfaceType::mipiCsi2, "mipiCsi2"},
                                                           {KyCameraInterfaceType::ethernet, "ethernet"},
                                                           {KyCameraInterfaceType::unknown, "unknown"}}};
constexpr Names<KyUsbDeviceSpeed, 6> kUsbSpeeds{{{KyUsbDeviceSpeed::low, "low"},
                                                 {KyUsbDeviceSpeed::full, "full"},
                                                 {KyUsbDeviceSpeed::high, "high"},
                                                 {KyUsbDeviceSpeed::superSpeed, "superSpeed"},
                                                 {KyUsbDeviceSpeed::superSpeedPlus, "superSpeedPlus"},
                                                 {KyUsbDeviceSpeed::unknown, "unknown"}}};
constexpr Names<KyOspProfileFlag, 3> kOspFlags{{{KyOspProfileFlag::disabled, "disabled"},
                                                {KyOspProfileFlag::enabled, "enabled"},
                                                {KyOspProfileFlag::enabledAndSave, "enabledAndSave"}}};
constexpr Names<KyAeModeStatus, 3> kAeModes{{{KyAeModeStatus::manualExp, "manualExp"},
                                             {KyAeModeStatus::autoExp, "autoExp"},
                                             {KyAeModeStatus::autoGain, "autoGain"}}};
constexpr Names<KyAwbModeStatus, 2> kAwbModes{
    {{KyAwbModeStatus::manualTemperatureWb, "manualTemperatureWb"}, {KyAwbModeStatus::autoWb, "autoWb"}}};
// The enumerator is spelled auto_ because auto is a C++ keyword; the name given out is plain
// "auto".
constexpr Names<KyFlickerMode, 4> kFlickerModes{{{KyFlickerMode::disable, "disable"},
                                                 {KyFlickerMode::hz50, "hz50"},
                                                 {KyFlickerMode::hz60, "hz60"},
                                                 {KyFlickerMode::auto_, "auto"}}};
constexpr Names<KyFlipMode, 4> kFlipModes{{{KyFlipMode::normal, "normal"},
                                           {KyFlipMode::hMirror, "hMirror"},
                                           {KyFlipMode::vMirror, "vMirror"},
                                           {KyFlipMode::rotate180, "rotate180"}}};
constexpr Names<KyEffectMode, 5> kEffectModes{{{KyEffectMode::normal, "normal"},
                                               {KyEffectMode::blackWhite, "blackWhite"},
                                               {KyEffectMode::grayscale, "grayscale"},
                                               {KyEffectMode::negative, "negative"},
                                               {KyEffectMode::sketch, "sketch"}}};
// enable is 0 and disable is 1, so the integer must not be read as a boolean. KyOspProfileFlag
// runs the other way, with disabled at 0.
constexpr Names<KyEhdrMode, 2> kEhdrModes{{{KyEhdrMode::enable, "enable"}, {KyEhdrMode::disable, "disable"}}};
// The UVC and ISP properties share many names but not their numbers: pan is 10 here and 16 in the
// ISP table. An id from one enumeration must not be passed to calls for the other.
constexpr Names<KyUvcImageProperties, 17> kUvcProperties{
    {{KyUvcImageProperties::brightness, "brightness"},
     {KyUvcImageProperties::contrast, "contrast"},
     {KyUvcImageProperties::hue, "hue"},
     {KyUvcImageProperties::saturation, "saturation"},
     {KyUvcImageProperties::sharpness, "sharpness"},
     {KyUvcImageProperties::gamma, "gamma"},
     {KyUvcImageProperties::colorEnable, "colorEnable"},
     {KyUvcImageProperties::whiteBalance, "whiteBalance"},
     {KyUvcImageProperties::backlightCompensation, "backlightCompensation"},
     {KyUvcImageProperties::gain, "gain"},
     {KyUvcImageProperties::pan, "pan"},
     {KyUvcImageProperties::tilt, "tilt"},
     {KyUvcImageProperties::roll, "roll"},
     {KyUvcImageProperties::zoom, "zoom"},
     {KyUvcImageProperties::exposure, "exposure"},
     {KyUvcImageProperties::iris, "iris"},
     {KyUvcImageProperties::focus, "focus"}}};
// Apart from the first, the header gives these members no explicit integers, so each row's index
// is also its property id; exposureTime is row 6 and id 6. A member inserted in the middle shifts
// the ids of those after it, and the row has to go in at the same place.
constexpr Names<KyIspImageProperties, 29> kIspProperties{
    {{KyIspImageProperties::brightness, "brightness"},
     {KyIspImageProperties::contrast, "contrast"},
     {KyIspImageProperties::saturation, "saturation"},
     {KyIspImageProperties::whiteBalanceMode, "whiteBalanceMode"},
     {KyIspImageProperties::whiteBalanceTemperature, "whiteBalanceTemperature"},
     {KyIspImageProperties::exposureMode, "exposureMode"},
     {KyIspImageProperties::exposureTime, "exposureTime"},
     {KyIspImageProperties::exposureMinTime, "exposureMinTime"},
     {KyIspImageProperties::exposureMaxTime, "exposureMaxTime"},
     {KyIspImageProperties::exposureGain, "exposureGain"},
     {KyIspImageProperties::gamma, "gamma"},
     {KyIspImageProperties::sharpness, "sharpness"},
     {KyIspImageProperties::backlightCompensation, "backlightCompensation"},
     {KyIspImageProperties::specialEffectMode, "specialEffectMode"},
     {KyIspImageProperties::denoise, "denoise"},
     {KyIspImageProperties::flipMode, "flipMode"},
     {KyIspImageProperties::pan, "pan"},
     {KyIspImageProperties::tilt, "tilt"},
     {KyIspImageProperties::zoom, "zoom"},
     {KyIspImageProperties::flickMode, "flickMode"},
     {KyIspImageProperties::jpegQuality, "jpegQuality"},
     {KyIspImageProperties::triggerMode, "triggerMode"},
     {KyIspImageProperties::ehdrMode, "ehdrMode"},
     {KyIspImageProperties::ehdrExposureMinNumber, "ehdrExposureMinNumber"},
     {KyIspImageProperties::ehdrExposureMaxNumber, "ehdrExposureMaxNumber"},
     {KyIspImageProperties::ehdrRatioMin, "ehdrRatioMin"},
     {KyIspImageProperties::ehdrRatioMax, "ehdrRatioMax"},
     {KyIspImageProperties::ehdrAtmWeight, "ehdrAtmWeight"},
     {KyIspImageProperties::ehdrAtmMax, "ehdrAtmMax"}}};

// Finds the name by a linear search and returns the first match.
template <class E, std::size_t N>
std::string nameIn(const Names<E, N>& names, E member) {
  for (const auto& [e, name] : names) {
    if (e == member) return name;
  }
  // An enum variable can hold an integer without a member, for example after a cast. Its decimal
  // text is returned then, so a KyFlipMode made from 7 reads "7" and its text form "KyFlipMode.7".
  return std::to_string(static_cast<int>(member));
}

// Compares integers rather than casting the input, so the result is a listed member or the
// fallback. For image formats 4 gives mjpg, while 12 or -1 gives none.
template <class E, std::size_t N>
E fromValueIn(const Names<E, N>& names, int value, E fallback) {
  for (const auto& entry : names) {
    if (static_cast<int>(entry.first) == value) return entry.first;
  }
  return fallback;
}

// Drops the names and keeps the row order, which is how the table order becomes the order seen
// through kyMembers().
template <class E, std::size_t N>
std::array<E, N> membersOf(const Names<E, N>& names) {
  std::array<E, N> members{};
  for (std::size_t i = 0; i < N; ++i) members[i] = names[i].first;
  return members;
}

std::string upper(std::string_view text) {
  std::string result(text);
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return result;
}

}  // namespace

// Spelled out by hand because upper-casing the member name would give "MIPICSI2" without the
// underscore. These labels are also the texts that kyCameraInterfaceTypeFromString() accepts.
std::string label(KyCameraInterfaceType e) {
  switch (e) {
    case KyCameraInterfaceType::usb:
      return "USB";
    case KyCameraInterfaceType::mipiCsi2:
      return "MIPI_CSI2";
    case KyCameraInterfaceType::ethernet:
      return "ETHERNET";
    // Leaves the switch to share the final return with integers that have no member.
    case KyCameraInterfaceType::unknown:
      break;
  }
  return "UNKNOWN";
}

// A value without a member passes through as its digits, since upper-casing does not change them.
std::string label(KyImageFormat e) { return upper(memberName(e)); }

// Each overload ties one enumeration to its table; a new enumeration needs its own table, overload
// and member list.
std::string memberName(KyImageFormat e) { return nameIn(kImageFormats, e); }
std::string memberName(KyCameraInterfaceType e) { return nameIn(kInterfaceTypes, e); }
std::string memberName(KyUsbDeviceSpeed e) { return nameIn(kUsbSpeeds, e); }
std::string memberName(KyOspProfileFlag e) { return nameIn(kOspFlags, e); }
std::string memberName(KyAeModeStatus e) { return nameIn(kAeModes, e); }
std::string memberName(KyAwbModeStatus e) { return nameIn(kAwbModes, e); }
std::string memberName(KyFlickerMode e) { return nameIn(kFlickerModes, e); }
std::string memberName(KyFlipMode e) { return nameIn(kFlipModes, e); }
std::string memberName(KyEffectMode e) { return nameIn(kEffectModes, e); }
std::string memberName(KyEhdrMode e) { return nameIn(kEhdrModes, e); }
std::string memberName(KyUvcImageProperties e) { return nameIn(kUvcProperties, e); }
std::string memberName(KyIspImageProperties e) { return nameIn(kIspProperties, e); }

std::string toString(KyImageFormat e) { return "KyImageFormat." + memberName(e); }
std::string toString(KyCameraInterfaceType e) { return "KyCameraInterfaceType." + memberName(e); }
// Gives the signalling rate instead of the member name, so this text cannot be turned back into a
// name; memberName() still gives "superSpeed" where this gives "5Gbit/s".
std::string toString(KyUsbDeviceSpeed e) {
  switch (e) {
    case KyUsbDeviceSpeed::low:
      return "1.5Mbit/s";
    case KyUsbDeviceSpeed::full:
      return "12Mbit/s";
    case KyUsbDeviceSpeed::high:
      return "480Mbit/s";
    case KyUsbDeviceSpeed::superSpeed:
      return "5Gbit/s";
    case KyUsbDeviceSpeed::superSpeedPlus:
      return "10Gbit/s";
    case KyUsbDeviceSpeed::unknown:
      break;
  }
  // Reached for unknown and for integers outside the enumeration, such as a -1 cast to this type.
  return "0Gbit/s";
}
std::string toString(KyOspProfileFlag e) { return "KyOspProfileFlag." + memberName(e); }
std::string toString(KyAeModeStatus e) { return "KyAeModeStatus." + memberName(e); }
std::string toString(KyAwbModeStatus e) { return "KyAwbModeStatus." + memberName(e); }
std::string toString(KyFlickerMode e) { return "KyFlickerMode." + memberName(e); }
std::string toString(KyFlipMode e) { return "KyFlipMode." + memberName(e); }
std::string toString(KyEffectMode e) { return "KyEffectMode." + memberName(e); }
std::string toString(KyEhdrMode e) { return "KyEhdrMode." + memberName(e); }
std::string toString(KyUvcImageProperties e) { return "KyUvcImageProperties." + memberName(e); }
std::string toString(KyIspImageProperties e) { return "KyIspImageProperties." + memberName(e); }

// The fallback is chosen per enumeration. A status of -1, which the channel calls give for an
// absent reply, therefore becomes none, disabled, manualExp or manualTemperatureWb.
KyImageFormat kyImageFormatFromValue(int value) { return fromValueIn(kImageFormats, value, KyImageFormat::none); }
KyOspProfileFlag kyOspProfileFlagFromValue(int value) {
  return fromValueIn(kOspFlags, value, KyOspProfileFlag::disabled);
}
KyAeModeStatus kyAeModeStatusFromValue(int value) { return fromValueIn(kAeModes, value, KyAeModeStatus::manualExp); }
KyAwbModeStatus kyAwbModeStatusFromValue(int value) {
  return fromValueIn(kAwbModes, value, KyAwbModeStatus::manualTemperatureWb);
}

// Matches labels, not member names: "usb" and "mipi_csi2" are found, but "mipiCsi2" becomes
// "MIPICSI2" and yields unknown. Spaces are not trimmed, so " USB" yields unknown as well.
KyCameraInterfaceType kyCameraInterfaceTypeFromString(std::string_view text) {
  const std::string wanted = upper(text);
  for (const auto& entry : kInterfaceTypes) {
    if (upper(label(entry.first)) == wanted) return entry.first;
  }
  return KyCameraInterfaceType::unknown;
}

// Defines the kyMembers() specialisation for one type. The array is a function-local static
// because the span only points at it; a plain local would be gone when the caller reads the span.
// It is built once, on the first call.
#define KV_KY_MEMBERS(Type, table)                \
  template <>                                     \
  std::span<const Type> kyMembers<Type>() {       \
    static const auto members = membersOf(table); \
    return std::span<const Type>(members);        \
  }
// The header declares a specialisation for each of these types, so a line removed here leaves
// users of that type with a link error.
KV_KY_MEMBERS(KyImageFormat, kImageFormats)
KV_KY_MEMBERS(KyCameraInterfaceType, kInterfaceTypes)
KV_KY_MEMBERS(KyUsbDeviceSpeed, kUsbSpeeds)
KV_KY_MEMBERS(KyOspProfileFlag, kOspFlags)
KV_KY_MEMBERS(KyAeModeStatus, kAeModes)
KV_KY_MEMBERS(KyAwbModeStatus, kAwbModes)
KV_KY_MEMBERS(KyFlickerMode, kFlickerModes)
KV_KY_MEMBERS(KyFlipMode, kFlipModes)
KV_KY_MEMBERS(KyEffectMode, kEffectModes)
KV_KY_MEMBERS(KyEhdrMode, kEhdrModes)
KV_KY_MEMBERS(KyUvcImageProperties, kUvcProperties)
KV_KY_MEMBERS(KyIspImageProperties, kIspProperties)
#undef KV_KY_MEMBERS

}  // namespace kv
