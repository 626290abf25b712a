/*
 * Holds the names of the UVC and ISP properties and the ordered lists that group them into
 * sections. Name lookups use a property's enum integer as an index into a constant table, and the
 * log texts are built on those names. Functions taking either kind of property dispatch on the
 * variant to the overload for the kind it holds. The section lists are fixed, and the joined lists
 * are put together from them on request.
 */
#include "features/property_controls/domain/entities/property_types.h"

#include <array>

#include "core/platform/text_forms.h"

namespace kv {
namespace {

// One table row, used for ISP as well as UVC: member is the enumerator's name for log texts,
// display the label.
struct UvcInfo {
  const char* member;
  const char* display;
};

// Rows must stay in the order of UvcPropertyType, because the enum integer is the index:
// whiteBalance is 7, and row 7 holds the label "CCT". If the size grew without a new row, the last
// entry would hold null pointers.
constexpr std::array<UvcInfo, 17> kUvc{{
    {"brightness", "Brightness"},
    {"contrast", "Contrast"},
    {"hue", "Hue"},
    {"saturation", "Saturation"},
    {"sharpness", "Sharpness"},
    {"gamma", "Gamma"},
    {"colorEnable", "Color Enable"},
    {"whiteBalance", "CCT"},
    {"backlightCompensation", "Backlight"},
    {"gain", "Gain"},
    {"pan", "Pan"},
    {"tilt", "Tilt"},
    {"roll", "Roll"},
    {"zoom", "Zoom"},
    {"exposure", "Exposure"},
    {"iris", "Iris"},
    {"focus", "Focus"},
}};

// Indexed by IspPropertyType in the same way. The positions differ from the UVC table, so
// exposureTime is row 6 here while UVC exposure is row 14.
constexpr std::array<UvcInfo, 27> kIsp{{
    {"brightness", "Brightness"},
    {"contrast", "Contrast"},
    {"saturation", "Saturation"},
    {"whiteBalanceMode", "White Balance Mode"},
    {"whiteBalanceTemperature", "CCT"},
    {"exposureMode", "Exposure Mode"},
    {"exposureTime", "Exposure"},
    {"exposureMinTime", "Exposure Min Time"},
    {"exposureMaxTime", "Exposure Max Time"},
    {"exposureGain", "Gain"},
    {"gamma", "Gamma"},
    {"sharpness", "Sharpness"},
    {"backlightCompensation", "Backlight"},
    {"specialEffectMode", "Filter"},
    {"denoise", "Denoise"},
    {"flipMode", "Flip Mode"},
    {"pan", "Pan"},
    {"tilt", "Tilt"},
    {"zoom", "Zoom"},
    {"flickMode", "Flick Mode"},
    {"jpegQuality", "Mjpg Quality"},
    {"triggerMode", "Trigger Mode"},
    {"ehdrMode", "eHDR Mode"},
    {"ehdrExposureMinNumber", "eHDR Exposure Min Number"},
    {"ehdrExposureMaxNumber", "eHDR Exposure Max Number"},
    {"ehdrRatioMin", "eHDR Ratio Min"},
    {"ehdrRatioMax", "eHDR Ratio Max"},
}};

}  // namespace

// at() checks the index, so an integer cast to a type outside the table throws std::out_of_range
// instead of reading past the end.
std::string displayName(UvcPropertyType t) { return kUvc.at(value(t)).display; }
std::string displayName(IspPropertyType t) { return kIsp.at(value(t)).display; }
std::string memberName(UvcPropertyType t) { return kUvc.at(value(t)).member; }
std::string memberName(IspPropertyType t) { return kIsp.at(value(t)).member; }
std::string toString(UvcPropertyType t) { return enumText("UvcPropertyType", memberName(t)); }
std::string toString(IspPropertyType t) { return enumText("IspPropertyType", memberName(t)); }

bool isDisabled(UvcPropertyType t) {
  return t == UvcPropertyType::hue || t == UvcPropertyType::iris || t == UvcPropertyType::focus;
}

std::vector<UvcPropertyType> allUvcPropertyTypes() {
  std::vector<UvcPropertyType> out;
  // The cast relies on the enumerators running without gaps from 0 to the table size less one.
  for (int i = 0; i < static_cast<int>(kUvc.size()); ++i) out.push_back(static_cast<UvcPropertyType>(i));
  return out;
}
std::vector<IspPropertyType> allIspPropertyTypes() {
  std::vector<IspPropertyType> out;
  for (int i = 0; i < static_cast<int>(kIsp.size()); ++i) out.push_back(static_cast<IspPropertyType>(i));
  return out;
}

std::vector<UvcPropertyType> properties(UvcPropertyGroup group) {
  using U = UvcPropertyType;
  switch (group) {
    case UvcPropertyGroup::whiteBalance:
      return {U::whiteBalance};
    case UvcPropertyGroup::exposure:
      return {U::exposure, U::gain};
    case UvcPropertyGroup::imageAdjust:
      // The disabled types hue, focus and iris are listed here too, so code that uses this list
      // has to ask isDisabled separately.
      return {U::contrast, U::saturation, U::sharpness, U::gamma, U::brightness, U::hue, U::backlightCompensation,
              U::focus,    U::iris};
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

// Covers 1 + 2 + 9 = 12 of the 17 types. colorEnable, pan, tilt, roll and zoom belong to no group,
// so allUvcPropertyTypes is the list that includes them.
std::vector<UvcPropertyType> uvcAllProperties() {
  std::vector<UvcPropertyType> out;
  for (auto group : {UvcPropertyGroup::whiteBalance, UvcPropertyGroup::exposure, UvcPropertyGroup::imageAdjust}) {
    // The result is kept in a variable because begin and end must come from the same vector, and
    // each call returns a new one.
    auto list = properties(group);
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

// Shorter than the lists of IspSectionConfig: whiteBalanceMode and flipMode are left out here. A
// group other than whiteBalance gets the region list.
std::vector<IspPropertyType> properties(IspPropertyGroup group) {
  using I = IspPropertyType;
  if (group == IspPropertyGroup::whiteBalance) return {I::whiteBalanceTemperature};
  return {I::zoom, I::pan, I::tilt};
}

std::string displayName(const PropertyType& t) {
  // The lambda receives the concrete enum, whose exact overload wins over the variant one, so this
  // does not call itself.
  return std::visit([](auto type) { return displayName(type); }, t);
}
std::string toString(const PropertyType& t) {
  return std::visit([](auto type) { return toString(type); }, t);
}

// The enumerator is auto_ because auto is a keyword; the text drops the underscore.
std::string toString(PropertyMode m) { return enumText("PropertyMode", m == PropertyMode::auto_ ? "auto" : "manual"); }

// isUvc is tested first because std::get would throw for an ISP type. The kv:: prefix is needed
// since the member function hides the free one.
bool BasePropertyEntity::isDisabled() const { return isUvc() && kv::isDisabled(std::get<UvcPropertyType>(type_)); }

std::string BasePropertyEntity::toString() const {
  std::string fields =
      "type: " + kv::toString(type_) + ", value: " + std::to_string(value_) + ", mode: " + kv::toString(mode_);
  // UVC brightness at 128 in manual mode gives "UvcPropertyEntity(type:
  // UvcPropertyType.brightness, value: 128, mode: PropertyMode.manual, isDisabled: false)".
  if (isUvc()) return "UvcPropertyEntity(" + fields + ", isDisabled: " + (isDisabled() ? "true" : "false") + ")";
  return "IspPropertyEntity(" + fields + ")";
}

std::string PropertyRangeEntity::toString() const {
  return "PropertyRangeEntity(min: " + std::to_string(min) + ", max: " + std::to_string(max) +
         ", step: " + std::to_string(step) + ", default: " + std::to_string(defaultValue) + ")";
}

std::string controlModeLogText(ControlMode mode) { return enumText("ControlMode", mode.name()); }

// The list is built once, on the first call, and lives until the program ends, so the returned
// reference can be kept. The other section functions work the same way.
const std::vector<IspPropertyType>& IspSectionConfig::whiteBalance() {
  static const std::vector<IspPropertyType> list{IspPropertyType::whiteBalanceTemperature,
                                                 IspPropertyType::whiteBalanceMode};
  return list;
}
const std::vector<IspPropertyType>& IspSectionConfig::exposure() {
  using I = IspPropertyType;
  static const std::vector<IspPropertyType> list{I::exposureTime, I::exposureMode, I::exposureMinTime,
                                                 I::exposureMaxTime, I::exposureGain};
  return list;
}
const std::vector<IspPropertyType>& IspSectionConfig::imageAdjust() {
  using I = IspPropertyType;
  static const std::vector<IspPropertyType> list{
      I::contrast,   I::saturation,  I::sharpness,         I::denoise,  I::backlightCompensation,
      I::brightness, I::jpegQuality, I::specialEffectMode, I::flickMode};
  return list;
}
const std::vector<IspPropertyType>& IspSectionConfig::regionOfInterest() {
  using I = IspPropertyType;
  static const std::vector<IspPropertyType> list{I::zoom, I::pan, I::tilt, I::flipMode};
  return list;
}
const std::vector<IspPropertyType>& IspSectionConfig::ehdr() {
  using I = IspPropertyType;
  static const std::vector<IspPropertyType> list{I::ehdrMode, I::ehdrExposureMinNumber, I::ehdrExposureMaxNumber,
                                                 I::ehdrRatioMin, I::ehdrRatioMax};
  return list;
}

std::vector<IspPropertyType> IspSectionConfig::allProperties() { return getPropertiesForCamera(true); }

// The sections hold 2 + 5 + 9 + 4 = 20 types, and eHDR adds 5. gamma and triggerMode are in no
// section, which is why the total is 25 and not the 27 of the enumeration.
std::vector<IspPropertyType> IspSectionConfig::getPropertiesForCamera(bool supportsEhdr) {
  std::vector<IspPropertyType> out;
  // Iterates over pointers so that the vectors are not copied into the initializer list.
  for (const auto* list : {&whiteBalance(), &exposure(), &imageAdjust(), &regionOfInterest()}) {
    out.insert(out.end(), list->begin(), list->end());
  }
  // Both ehdr() calls return the same static vector, so begin and end form a valid range.
  if (supportsEhdr) out.insert(out.end(), ehdr().begin(), ehdr().end());
  return out;
}

}  // namespace kv
