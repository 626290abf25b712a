#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

class ActivateOspProfileUseCase;
class ApplyProfileUseCase;
class GetProfiles;

// Puts a slot's configuration into effect once its stream runs: nothing for the default, the
// camera's own on-sensor profile, or the stored profile at the given index. Never raises.
class ApplyCameraConfigurationUseCase {
 public:
  ApplyCameraConfigurationUseCase(std::shared_ptr<ApplyProfileUseCase> applyProfile,
                                  std::shared_ptr<ActivateOspProfileUseCase> activateOspProfile,
                                  std::shared_ptr<GetProfiles> getProfiles)
      : applyProfile_(std::move(applyProfile)),
        activateOspProfile_(std::move(activateOspProfile)),
        getProfiles_(std::move(getProfiles)) {}
  virtual ~ApplyCameraConfigurationUseCase() = default;

  // The camera after the configuration.
  virtual QCoro::Task<Result<CameraEntity>> call(CameraEntity camera, CameraConfigType type,
                                                 std::optional<std::string> profileName = std::nullopt,
                                                 std::optional<int> profileIndex = std::nullopt);

 private:
  QCoro::Task<Result<CameraEntity>> applyOspProfile(CameraEntity camera);
  QCoro::Task<Result<CameraEntity>> applyStoredProfile(CameraEntity camera, std::string profileName, int profileIndex);

  std::shared_ptr<ApplyProfileUseCase> applyProfile_;
  std::shared_ptr<ActivateOspProfileUseCase> activateOspProfile_;
  std::shared_ptr<GetProfiles> getProfiles_;
};

}  // namespace kv
