/*
 * Translates the application's property types into SDK enum members through two constant tables
 * and an overloaded lookup, sdkPropertyOf. The row() helpers check each pair as the tables are
 * built, and the assertions after the tables check order and completeness. Mistakes in a table
 * therefore stop the build, and at run time only the lookup remains.
 */
#pragma once

// The camera SDK's property member of every property type, one table per kind, in the order of the
// types' ids. Each row is checked where it is compiled: a row whose SDK member carries another id
// than its type does not build.

#include <array>
#include <cstddef>
#include <optional>

#include "features/property_controls/domain/entities/property_types.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// One template serves both kinds, yet the two aliases are distinct types, so a UVC row cannot land
// in the ISP table.
template <class Type, class Member>
struct SdkPropertyRow {
  Type type;
  Member member;
};

using UvcSdkPropertyRow = SdkPropertyRow<UvcPropertyType, KyUvcImageProperties>;
using IspSdkPropertyRow = SdkPropertyRow<IspPropertyType, KyIspImageProperties>;

namespace sdk_property_rows {

// Not a constant expression unless the member's id is the type's id.
consteval UvcSdkPropertyRow row(UvcPropertyType type, KyUvcImageProperties member) {
  if (propertyId(member) != value(type)) throw "the SDK member's id differs from the property type's";
  return {type, member};
}
// The overload is picked by both arguments, so pairing an ISP type with a UVC member matches
// neither function.
consteval IspSdkPropertyRow row(IspPropertyType type, KyIspImageProperties member) {
  if (propertyId(member) != value(type)) throw "the SDK member's id differs from the property type's";
  return {type, member};
}

// Row i holds the type whose id is i.
template <class Row, std::size_t N>
consteval bool inIdOrder(const std::array<Row, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    // If contrast (id 1) and hue (id 2) swapped places, index 1 would hold id 2 and the check
    // would fail.
    if (value(rows[i].type) != static_cast<int>(i)) return false;
  }
  return true;
}

}  // namespace sdk_property_rows

// The lambda is called on the spot, which keeps the short names T and M out of the namespace.
inline constexpr std::array<UvcSdkPropertyRow, 17> kUvcSdkProperties = [] {
  using sdk_property_rows::row;
  using T = UvcPropertyType;
  using M = KyUvcImageProperties;
  return std::array<UvcSdkPropertyRow, 17>{
      row(T::brightness, M::brightness),
      row(T::contrast, M::contrast),
      row(T::hue, M::hue),
      row(T::saturation, M::saturation),
      row(T::sharpness, M::sharpness),
      row(T::gamma, M::gamma),
      row(T::colorEnable, M::colorEnable),
      row(T::whiteBalance, M::whiteBalance),
      row(T::backlightCompensation, M::backlightCompensation),
      row(T::gain, M::gain),
      row(T::pan, M::pan),
      row(T::tilt, M::tilt),
      row(T::roll, M::roll),
      row(T::zoom, M::zoom),
      row(T::exposure, M::exposure),
      row(T::iris, M::iris),
      row(T::focus, M::focus),
  };
}();

// Ids are separate per kind even where names match: gamma is 5 in the UVC table but 10 here.
inline constexpr std::array<IspSdkPropertyRow, 27> kIspSdkProperties = [] {
  using sdk_property_rows::row;
  using T = IspPropertyType;
  using M = KyIspImageProperties;
  return std::array<IspSdkPropertyRow, 27>{
      row(T::brightness, M::brightness),
      row(T::contrast, M::contrast),
      row(T::saturation, M::saturation),
      row(T::whiteBalanceMode, M::whiteBalanceMode),
      row(T::whiteBalanceTemperature, M::whiteBalanceTemperature),
      row(T::exposureMode, M::exposureMode),
      row(T::exposureTime, M::exposureTime),
      row(T::exposureMinTime, M::exposureMinTime),
      row(T::exposureMaxTime, M::exposureMaxTime),
      row(T::exposureGain, M::exposureGain),
      row(T::gamma, M::gamma),
      row(T::sharpness, M::sharpness),
      row(T::backlightCompensation, M::backlightCompensation),
      row(T::specialEffectMode, M::specialEffectMode),
      row(T::denoise, M::denoise),
      row(T::flipMode, M::flipMode),
      row(T::pan, M::pan),
      row(T::tilt, M::tilt),
      row(T::zoom, M::zoom),
      row(T::flickMode, M::flickMode),
      row(T::jpegQuality, M::jpegQuality),
      row(T::triggerMode, M::triggerMode),
      row(T::ehdrMode, M::ehdrMode),
      row(T::ehdrExposureMinNumber, M::ehdrExposureMinNumber),
      row(T::ehdrExposureMaxNumber, M::ehdrExposureMaxNumber),
      row(T::ehdrRatioMin, M::ehdrRatioMin),
      row(T::ehdrRatioMax, M::ehdrRatioMax),
  };
}();

// Also catches a forgotten row: std::array fills missing trailing places with zeros, and id 0 does
// not match the last index.
static_assert(sdk_property_rows::inIdOrder(kUvcSdkProperties));
static_assert(sdk_property_rows::inIdOrder(kIspSdkProperties));
// Together with the order check this proves there are no gaps: focus has id 16, and 16 + 1 gives
// the 17 rows. The type named here must be the one with the highest id, so appending a type means
// adding its row, raising the array size and naming it here.
static_assert(kUvcSdkProperties.size() == static_cast<std::size_t>(value(UvcPropertyType::focus)) + 1,
              "every UVC property type has a row");
static_assert(kIspSdkProperties.size() == static_cast<std::size_t>(value(IspPropertyType::ehdrRatioMax)) + 1,
              "every ISP property type has a row");

// The type's SDK member; none for an id without a row.
constexpr std::optional<KyUvcImageProperties> sdkPropertyOf(UvcPropertyType type) {
  // Compares types instead of indexing by id, so an out-of-range value cast to the enum ends in
  // nullopt rather than reading past the table.
  for (const auto& r : kUvcSdkProperties) {
    if (r.type == type) return r.member;
  }
  return std::nullopt;
}
constexpr std::optional<KyIspImageProperties> sdkPropertyOf(IspPropertyType type) {
  for (const auto& r : kIspSdkProperties) {
    if (r.type == type) return r.member;
  }
  return std::nullopt;
}

}  // namespace kv
