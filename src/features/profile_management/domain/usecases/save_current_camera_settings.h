/*
 * Declares the use case that turns live camera state into a stored profile. Its call method runs
 * the private collectors in turn, each pairing a bulk property read with the converter that shapes
 * the values for a profile, and then passes the result to the repository. The device path finds
 * the SDK handle, while the device name is the key of the stored set.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app_services/camera_handle_service.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/domain/converters/profile_property_converters.h"
#include "features/profile_management/domain/entities/profile_date_time.h"
#include "features/profile_management/domain/repositories/profile_repository.h"
#include "features/property_controls/domain/usecases/property_usecases.h"

namespace kv {

// Captures the camera's current format, control mode, ISP and UVC values and maximum frame rate
// as the settings of the named profile, and stores them over the profile of that name.
class SaveCurrentCameraSettings {
 public:
  using Clock = std::function<ProfileDateTime()>;

  // None of the pointers may be null, as they are used without a check. Passing another clock
  // fixes the date written into the profile.
  SaveCurrentCameraSettings(std::shared_ptr<ProfileRepository> repository,
                            std::shared_ptr<BulkIspPropertyUseCase> bulkIsp,
                            std::shared_ptr<BulkUvcPropertyUseCase> bulkUvc,
                            std::shared_ptr<IspProfilePropertyConverter> ispConverter,
                            std::shared_ptr<UvcProfilePropertyConverter> uvcConverter,
                            std::shared_ptr<CameraHandleService> handles, Clock now = currentProfileDateTime)
      : repository_(std::move(repository)),
        bulkIsp_(std::move(bulkIsp)),
        bulkUvc_(std::move(bulkUvc)),
        ispConverter_(std::move(ispConverter)),
        uvcConverter_(std::move(uvcConverter)),
        handles_(std::move(handles)),
        now_(std::move(now)) {}
  virtual ~SaveCurrentCameraSettings() = default;

  // The camera's set after the save.
  virtual QCoro::Task<Result<CameraProfileEntity>> call(CameraEntity camera, std::string profileName);

 private:
  // The collectors keep a reference to the camera across their waits, so the caller must hold it
  // until the task ends. They return plain settings, not a Result, because a failed read yields
  // defaults.
  QCoro::Task<IspProfileSettingsEntity> collectIsp(const CameraEntity& camera);
  QCoro::Task<UvcProfileSettingsEntity> collectUvc(const CameraEntity& camera);
  QCoro::Task<std::optional<int>> readMaxFps(const CameraEntity& camera);

  std::shared_ptr<ProfileRepository> repository_;
  std::shared_ptr<BulkIspPropertyUseCase> bulkIsp_;
  std::shared_ptr<BulkUvcPropertyUseCase> bulkUvc_;
  std::shared_ptr<IspProfilePropertyConverter> ispConverter_;
  std::shared_ptr<UvcProfilePropertyConverter> uvcConverter_;
  std::shared_ptr<CameraHandleService> handles_;
  // Called once for each save, before the device is read, to fill generateDate.
  Clock now_;
};

}  // namespace kv
