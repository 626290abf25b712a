#pragma once

// One parsed line of the developer tool's register language: its kind, its parameters in the
// order of the language, and the line as it was typed.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv {

enum class I2CCommandType {
  genericRead,
  genericWrite,
  sensorRegisterRead,
  sensorRegisterWrite,
  ap1302Read,
  ap1302Write
};

// "genericRead", ...
std::string memberName(I2CCommandType type);
// "I2CCommandType.genericRead", ...
std::string toString(I2CCommandType type);
// The keyword of the language: "GR", "GW", "SR", "SW", "AR" or "AW".
std::string_view i2cCommandKeyword(I2CCommandType type);

// A 64-bit value, or the list of values of a generic write's data.
using I2CParameterValue = std::variant<int64_t, std::vector<int64_t>>;

struct I2CParameter {
  std::string name;
  I2CParameterValue value;
  bool operator==(const I2CParameter&) const = default;
};

class I2CCommand {
 public:
  I2CCommand(I2CCommandType type, std::vector<I2CParameter> parameters, std::string original)
      : type_(type), parameters_(std::move(parameters)), original_(std::move(original)) {}

  I2CCommandType type() const { return type_; }
  const std::vector<I2CParameter>& parameters() const { return parameters_; }
  const std::string& original() const { return original_; }

  // The value of parameter `name`; raises kv::Exception when the command has no such value.
  int64_t integer(std::string_view name) const;
  const std::vector<int64_t>& list(std::string_view name) const;

  // "I2CCommand(type: I2CCommandType.sensorRegisterRead, parameters: {sid: 1, addr: 2}, original: SR, 1, 2)"
  std::string toString() const;

  bool operator==(const I2CCommand&) const = default;

 private:
  I2CCommandType type_;
  std::vector<I2CParameter> parameters_;
  std::string original_;
};

}  // namespace kv
