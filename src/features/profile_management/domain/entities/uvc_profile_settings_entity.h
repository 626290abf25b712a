#pragma once

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kv {

// The UVC values of a profile; each one may be absent.
struct UvcProfileSettingsEntity {
  std::optional<int> backlightCompensation{};
  std::optional<int> brightness{};
  std::optional<int> contrast{};
  std::optional<int> exposureGain{};
  std::optional<int> exposureMode{};
  std::optional<int> exposureTime{};
  std::optional<int> gamma{};
  std::optional<int> pan{};
  std::optional<int> saturation{};
  std::optional<int> sharpness{};
  std::optional<int> tilt{};
  std::optional<int> whiteBalanceMode{};
  std::optional<int> whiteBalanceTemperature{};
  std::optional<int> zoom{};

  struct Field {
    const char* key;
    std::optional<int> UvcProfileSettingsEntity::*member;
  };
  // The "UVCProfiles" keys in written order, each with its field.
  static const std::array<Field, 14>& fields();

  // Key to value of the present values, in key order.
  nlohmann::ordered_json toMap() const;
  // Each field from its key; absent keys give none, unknown keys are ignored.
  static UvcProfileSettingsEntity fromMap(const std::map<std::string, int>& values);

  bool operator==(const UvcProfileSettingsEntity&) const = default;
};

}  // namespace kv
