#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kv {

// The ISP values of a profile and the camera's maximum frame rate; each one may be absent.
struct IspProfileSettingsEntity {
  std::optional<int> backlightCompensation{};
  std::optional<int> brightness{};
  std::optional<int> contrast{};
  std::optional<int> denoise{};
  std::optional<int> exposureGain{};
  std::optional<int> exposureMaxTime{};
  std::optional<int> exposureMinTime{};
  std::optional<int> exposureMode{};
  std::optional<int> exposureTime{};
  std::optional<int> flickMode{};
  std::optional<int> flipMode{};
  std::optional<int> gamma{};
  std::optional<int> jpegQual{};
  std::optional<int> pan{};
  std::optional<int> saturation{};
  std::optional<int> sharpness{};
  std::optional<int> specialEffectMode{};
  std::optional<int> tilt{};
  std::optional<int> whiteBalanceMode{};
  std::optional<int> whiteBalanceTemperature{};
  std::optional<int> zoom{};
  std::optional<int> eHDRMode{};
  std::optional<int> eHDRExposureMinNumber{};
  std::optional<int> eHDRExposureMaxNumber{};
  std::optional<int> eHDRRatioMin{};
  std::optional<int> eHDRRatioMax{};
  std::optional<int> maxFps{};

  struct Field {
    const char* key;
    std::optional<int> IspProfileSettingsEntity::*member;
  };
  // The "ISPProfiles" keys in written order ("MaxFPS" last), each with its field.
  static const std::array<Field, 27>& fields();

  // A copy with `maxFps` replaced; none keeps the old value.
  IspProfileSettingsEntity copyWith(std::optional<int> newMaxFps) const;

  // Key to value of the present values, in key order.
  nlohmann::ordered_json toMap() const;
  // Each field from its key; absent keys give none, unknown keys are ignored.
  static IspProfileSettingsEntity fromMap(const std::map<std::string, int>& values);

  bool operator==(const IspProfileSettingsEntity&) const = default;
};

}  // namespace kv
