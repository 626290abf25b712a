#include "features/simulation/domain/entities/camera_config.h"

#include "core/platform/text_forms.h"

namespace kv {

std::string displayName(CameraConfigType type) {
  switch (type) {
    case CameraConfigType::defaultConfig:
      return "Default";
    case CameraConfigType::ospProfile:
      return "OSP Profile";
    case CameraConfigType::profile:
      return "Profile";
  }
  return "Default";
}

std::string toString(CameraConfigType type) {
  switch (type) {
    case CameraConfigType::defaultConfig:
      return enumText("CameraConfigType", "defaultConfig");
    case CameraConfigType::ospProfile:
      return enumText("CameraConfigType", "ospProfile");
    case CameraConfigType::profile:
      return enumText("CameraConfigType", "profile");
  }
  return enumText("CameraConfigType", "defaultConfig");
}

std::string CameraConfig::toString() const {
  return "CameraConfig(type: " + displayName(type) + ", profile: " + profileName.value_or("null") + ")";
}

}  // namespace kv
