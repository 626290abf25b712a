#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "features/camera_management/data/models/camera_discovery_model.h"
#include "features/camera_management/data/models/camera_model.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// Discovery, the handle's life cycle and the basic camera information, from the camera SDK. Every
// failed SDK call is thrown as a kv::Exception carrying the SDK's error text.
class CameraRemoteDataSource {
 public:
  virtual ~CameraRemoteDataSource() = default;

  virtual QCoro::Task<CameraDiscoveryModel> discoverCameras() = 0;
  // A new model with the SDK's handle; throws when the SDK gives no valid handle (id 0 or below).
  virtual QCoro::Task<CameraModel> initializeCamera(int deviceIndex) = 0;
  virtual QCoro::Task<> openCamera(KyCameraHandle handle) = 0;
  virtual QCoro::Task<> closeCamera(KyCameraHandle handle) = 0;
  virtual QCoro::Task<> releaseCamera(KyCameraHandle handle) = 0;
  virtual QCoro::Task<> setOSPProfileFlag(KyCameraHandle handle, KyOspProfileFlag flag) = 0;
  // Name, interface type, maker test and on-sensor profile flag (a failed flag read gives disabled).
  virtual QCoro::Task<CameraModel> getCameraInfo(KyCameraHandle handle, std::string devicePath) = 0;
};

class CameraRemoteDataSourceImpl : public CameraRemoteDataSource {
 public:
  QCoro::Task<CameraDiscoveryModel> discoverCameras() override;
  QCoro::Task<CameraModel> initializeCamera(int deviceIndex) override;
  QCoro::Task<> openCamera(KyCameraHandle handle) override;
  QCoro::Task<> closeCamera(KyCameraHandle handle) override;
  QCoro::Task<> releaseCamera(KyCameraHandle handle) override;
  QCoro::Task<> setOSPProfileFlag(KyCameraHandle handle, KyOspProfileFlag flag) override;
  QCoro::Task<CameraModel> getCameraInfo(KyCameraHandle handle, std::string devicePath) override;
};

}  // namespace kv
