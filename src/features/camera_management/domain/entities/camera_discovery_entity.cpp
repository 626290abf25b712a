#include "features/camera_management/domain/entities/camera_discovery_entity.h"

#include "core/utils/camera_utils.h"

namespace kv {

std::optional<std::string> CameraDiscoveryEntity::getDevicePathFromIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(deviceEntries_.size())) return std::nullopt;
  return CameraUtils::extractDevicePath(deviceEntries_[static_cast<size_t>(index)]);
}

std::optional<int> CameraDiscoveryEntity::getDeviceIndexFromPath(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  return CameraUtils::findCameraIndexByDevicePath(path, deviceEntries_);
}

}  // namespace kv
