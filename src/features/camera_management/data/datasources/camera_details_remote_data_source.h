#pragma once

#include <qcoro/qcorotask.h>

#include "features/camera_management/data/models/camera_details_model.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// The identification details of a camera: product name, sensor module and uid from the boot-data
// header, vendor and product id and USB speed from the USB descriptors, the UVC module name. A read
// that fails is logged and leaves its values absent; only an unexpected error is thrown.
class CameraDetailsRemoteDataSource {
 public:
  virtual ~CameraDetailsRemoteDataSource() = default;
  virtual QCoro::Task<CameraDetailsModel> getCameraDetails(KyCameraHandle handle,
                                                           KyCameraInterfaceType interfaceType) = 0;
};

class CameraDetailsRemoteDataSourceImpl : public CameraDetailsRemoteDataSource {
 public:
  // The reads run concurrently: header data and uid always, hardware ids and USB speed unless
  // MIPI CSI-2, the device name only on USB.
  QCoro::Task<CameraDetailsModel> getCameraDetails(KyCameraHandle handle, KyCameraInterfaceType interfaceType) override;
};

}  // namespace kv
