#pragma once

#include <qcoro/qcorotask.h>
#include <vector>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/camera_format_entity.h"

namespace kv {

// A camera's stream formats: read the list, set one in the camera. Never throws.
class CameraFormatRepository {
 public:
  virtual ~CameraFormatRepository() = default;
  virtual QCoro::Task<Result<std::vector<CameraFormatEntity>>> getFormatList(CameraEntity camera) = 0;
  virtual QCoro::Task<Result<Unit>> setFormat(CameraEntity camera, int formatIndex) = 0;
};

}  // namespace kv
