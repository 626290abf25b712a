#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/camera_format_entity.h"
#include "features/camera_management/domain/entities/control_mode.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// Owns every camera SDK handle: one cached camera per device path. Per-camera operations find the
// camera by its devicePath; an unknown path fails with "Camera not initialized. Call
// initializeCamera first." None of the operations throws.
class CameraRepository {
 public:
  virtual ~CameraRepository() = default;

  virtual QCoro::Task<Result<CameraDiscoveryEntity>> discoverCameras() = 0;
  // The camera at `deviceIndex` of the discovery, keyed by the entry's device path; a cached camera
  // comes back as it is, without an SDK call.
  virtual QCoro::Task<Result<CameraEntity>> initializeCamera(int deviceIndex,
                                                             std::optional<CameraDiscoveryEntity> discovery) = 0;
  virtual QCoro::Task<Result<CameraEntity>> openCamera(CameraEntity camera) = 0;
  virtual QCoro::Task<Result<CameraEntity>> getCameraInfo(CameraEntity camera) = 0;
  virtual QCoro::Task<Result<CameraEntity>> getCameraDetails(CameraEntity camera) = 0;
  // Stores the list and index (an absent index keeps the cached one) with the camera's control
  // mode and on-sensor profile flag.
  virtual QCoro::Task<Result<CameraEntity>> updateCameraFormatInfo(CameraEntity camera,
                                                                   std::vector<CameraFormatEntity> formatList,
                                                                   std::optional<int> selectedIndex) = 0;
  virtual QCoro::Task<Result<CameraEntity>> closeCamera(CameraEntity camera) = 0;
  // Releases the SDK handle and drops the cache entry (kept when the release fails).
  virtual QCoro::Task<Result<Unit>> releaseCamera(CameraEntity camera) = 0;
  virtual QCoro::Task<Result<CameraEntity>> setOSPProfileFlag(CameraEntity camera, KyOspProfileFlag flag) = 0;
  virtual QCoro::Task<Result<CameraEntity>> updateCameraControlMode(CameraEntity camera, ControlMode mode) = 0;

  // Drops the entry without any SDK call (the camera has gone away).
  virtual void clearCacheByDevicePath(const std::string& devicePath) = 0;
  virtual std::optional<KyCameraHandle> getCachedCameraHandle(const std::string& devicePath) const = 0;
  // Writes the cache to the log at debug level.
  virtual void debugCameraCache() const = 0;
};

}  // namespace kv
