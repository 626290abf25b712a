#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// A sensor type from the boot-data header: the colour letter and a sub code, one character each.
class SensorTypeInfo {
 public:
  SensorTypeInfo(std::string colorCode, std::string subCode)
      : colorCode_(std::move(colorCode)), subCode_(std::move(subCode)) {}

  const std::string& colorCode() const { return colorCode_; }
  const std::string& subCode() const { return subCode_; }
  // "-" and the colour letter.
  std::string colorSuffix() const { return "-" + colorCode_; }
  // Colour letter then sub code.
  std::string toString() const { return colorCode_ + subCode_; }

  bool operator==(const SensorTypeInfo&) const = default;

 private:
  std::string colorCode_;
  std::string subCode_;
};

class SensorTypeUtils {
 public:
  // The low byte is the colour letter's character code, the next byte the sub code's.
  static SensorTypeInfo getSensorTypeFromHeaderValue(int64_t value);
  // "<productName>-<colour letter>"; absent for an empty product name.
  static std::optional<std::string> buildSensorModuleName(const std::string& productName, const SensorTypeInfo& info);
};

}  // namespace kv
