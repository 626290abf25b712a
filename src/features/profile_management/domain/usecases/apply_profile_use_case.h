#pragma once

#include <memory>

#include "core/app_services/camera_handle_service.h"
#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/profile_management/domain/entities/profile_entity.h"

namespace kv {

// Puts a saved profile into effect: checks it against the camera, switches the control mode when
// the profile asks for the other one, hands the whole profile to the SDK (which sets every image
// property) and selects the matching stream format. Sends no format and leaves the stream alone.
// Gives the camera (of the same kind, a model keeping its handle) with the new mode and format
// index; never raises.
class ApplyProfileUseCase {
 public:
  ApplyProfileUseCase(std::shared_ptr<CameraHandleService> handles, std::shared_ptr<ToggleControlModeUseCase> toggle,
                      std::shared_ptr<CameraRepository> cameras)
      : handles_(std::move(handles)), toggle_(std::move(toggle)), cameras_(std::move(cameras)) {}
  virtual ~ApplyProfileUseCase() = default;

  virtual QCoro::Task<Result<CameraEntity>> call(CameraEntity camera, ProfileEntity profile);

 private:
  QCoro::Task<Result<CameraEntity>> apply(CameraEntity camera, ProfileEntity profile);
  QCoro::Task<Result<Unit>> loadIntoSdk(const CameraEntity& camera, const ProfileEntity& profile);

  std::shared_ptr<CameraHandleService> handles_;
  std::shared_ptr<ToggleControlModeUseCase> toggle_;
  std::shared_ptr<CameraRepository> cameras_;
};

}  // namespace kv
