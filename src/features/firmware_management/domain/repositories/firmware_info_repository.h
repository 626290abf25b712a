#pragma once

#include <qcoro/qcorotask.h>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_info_entity.h"

namespace kv {

// Reads the firmware versions an opened camera runs.
class FirmwareInfoRepository {
 public:
  virtual ~FirmwareInfoRepository() = default;
  // A CameraFailure or the versions; never raises.
  virtual QCoro::Task<Result<FirmwareInfoEntity>> getFirmwareInfo(CameraEntity camera) = 0;
};

}  // namespace kv
