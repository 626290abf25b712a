#include "features/camera_management/domain/entities/control_mode.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kv {

std::string ControlMode::name() const { return value_ == uvc ? "uvc" : "isp"; }

std::string ControlMode::toString() const { return value_ == uvc ? "UVC" : "ISP"; }

ControlMode ControlMode::fromString(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "uvc") return uvc;
  if (lower == "isp") return isp;
  throw std::invalid_argument("Invalid control mode: " + std::string(text));
}

}  // namespace kv
