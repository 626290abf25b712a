#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/simulation/domain/entities/camera_assignment_result.h"

namespace kv {

class GetFirmwareInfoUseCase;

// Prepares what a slot stores for a camera: a copy of it (a model keeps its handle) and its
// firmware versions. A firmware read that fails leaves them out; it never fails the assignment.
// Touches the camera only to read its firmware; never raises.
class AssignCameraToSlotUseCase {
 public:
  explicit AssignCameraToSlotUseCase(std::shared_ptr<GetFirmwareInfoUseCase> firmwareInfo)
      : firmwareInfo_(std::move(firmwareInfo)) {}
  virtual ~AssignCameraToSlotUseCase() = default;

  virtual QCoro::Task<Result<CameraAssignmentResult>> call(CameraEntity camera, CameraConfigType type,
                                                           std::optional<std::string> profileName = std::nullopt,
                                                           std::optional<int> profileIndex = std::nullopt);

 private:
  std::shared_ptr<GetFirmwareInfoUseCase> firmwareInfo_;
};

}  // namespace kv
