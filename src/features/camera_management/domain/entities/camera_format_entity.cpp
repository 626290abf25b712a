#include "features/camera_management/domain/entities/camera_format_entity.h"

#include <algorithm>
#include <cctype>

namespace kv {

std::string CameraFormatEntity::resolutionString() const {
  return std::to_string(width_) + " x " + std::to_string(height_);
}

std::string CameraFormatEntity::formatDisplayName() const {
  std::string name = memberName(format_);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

std::string CameraFormatEntity::description() const {
  return resolutionString() + " @ " + std::to_string(framerate_) + "fps (" + formatDisplayName() + ")";
}

std::string CameraFormatEntity::toString() const { return "CameraFormatEntity(" + description() + ")"; }

}  // namespace kv
