#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kv {

// Which family of image controls the user works with: the UVC controls or the ISP controls.
class ControlMode {
 public:
  enum Value { uvc, isp };

  constexpr ControlMode(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }    // NOLINT(google-explicit-constructor)

  // "uvc", "isp".
  std::string name() const;
  // "UVC", "ISP".
  std::string toString() const;

  static constexpr std::array<Value, 2> values() { return {uvc, isp}; }
  // Case-insensitive "uvc" or "isp"; throws std::invalid_argument "Invalid control mode: <text>".
  static ControlMode fromString(std::string_view text);

 private:
  Value value_;
};

}  // namespace kv
