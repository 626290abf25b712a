#pragma once

#include <memory>

#include "core/app_services/camera_handle_service.h"
#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"

namespace kv {

// Reads the profile stored on the camera (its on-sensor profile flag must be enabledAndSave) and
// applies it like a profile of the store. Never raises.
class ActivateOspProfileUseCase {
 public:
  ActivateOspProfileUseCase(std::shared_ptr<CameraHandleService> handles, std::shared_ptr<ApplyProfileUseCase> apply)
      : handles_(std::move(handles)), apply_(std::move(apply)) {}
  virtual ~ActivateOspProfileUseCase() = default;

  // The camera as ApplyProfileUseCase gives it.
  virtual QCoro::Task<Result<CameraEntity>> call(CameraEntity camera);

 private:
  QCoro::Task<Result<CameraEntity>> activate(CameraEntity camera);

  std::shared_ptr<CameraHandleService> handles_;
  std::shared_ptr<ApplyProfileUseCase> apply_;
};

}  // namespace kv
