/*
 * Forwards lookups to the repository's cache; a handle that is absent or whose id is 0 or less
 * leads to a cache dump and an empty result.
 */
#include "core/app_services/camera_handle_service.h"

#include "features/camera_management/domain/repositories/camera_repository.h"

namespace kv {

std::optional<KyCameraHandle> CameraHandleServiceImpl::getCameraHandle(const std::string& devicePath) {
  const std::optional<KyCameraHandle> handle = repository_->getCachedCameraHandle(devicePath);
  if (handle && validateHandle(*handle)) return handle;
  debugCameraHandles();
  return std::nullopt;
}

void CameraHandleServiceImpl::debugCameraHandles() { repository_->debugCameraCache(); }

}  // namespace kv
