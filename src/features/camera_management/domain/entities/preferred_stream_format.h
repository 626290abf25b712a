#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kovirasdk/ky_enums.h"

namespace kv {

// The user's preferred image format for newly selected cameras; stored by display name.
class PreferredStreamFormat {
 public:
  enum Value { yuy2, uyvy, nv12, mjpg };

  constexpr PreferredStreamFormat(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }              // NOLINT(google-explicit-constructor)

  // "YUY2", "UYVY", "NV12", "MJPEG".
  std::string displayName() const;
  // "yuy2", "uyvy", "nv12", "mjpg".
  std::string name() const;
  // "PreferredStreamFormat.<name>".
  std::string toString() const;
  // The SDK image format this choice stands for.
  KyImageFormat imageFormat() const;

  static constexpr std::array<Value, 4> values() { return {yuy2, uyvy, nv12, mjpg}; }
  // The value whose display name is exactly `text` (case matters), or none.
  static std::optional<PreferredStreamFormat> fromDisplayName(std::string_view text);

 private:
  Value value_;
};

}  // namespace kv
