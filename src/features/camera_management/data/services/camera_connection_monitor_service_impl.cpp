#include "features/camera_management/data/services/camera_connection_monitor_service_impl.h"

#include "core/utils/camera_utils.h"

namespace kv {

QCoro::Task<bool> CameraConnectionMonitorServiceImpl::isCameraAvailableInDiscoveryByDevicePath(
    std::string devicePath, std::vector<std::string> deviceEntries) {
  if (devicePath.empty()) co_return false;
  co_return CameraUtils::isCameraAvailableByDevicePath(devicePath, deviceEntries);
}

}  // namespace kv
