#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"

namespace kv {

namespace {
const char* const kTag = "ApplyCameraConfigurationUseCase";
}  // namespace

QCoro::Task<Result<CameraEntity>> ApplyCameraConfigurationUseCase::applyOspProfile(CameraEntity camera) {
  try {
    auto activate = activateOspProfile_;
    const CameraEntity saving = camera.copyWith({.ospProfileFlag = KyOspProfileFlag::enabledAndSave});
    co_return co_await activate->call(saving);
  } catch (...) {
    co_return failure<CameraEntity>(
        SimulationFailure("Failed to apply OSP profile: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<CameraEntity>> ApplyCameraConfigurationUseCase::applyStoredProfile(CameraEntity camera,
                                                                                      std::string profileName,
                                                                                      int profileIndex) {
  auto getProfiles = getProfiles_;
  auto apply = applyProfile_;
  Result<std::optional<CameraProfileEntity>> profiles = co_await getProfiles->call(camera.deviceName());
  if (profiles.isLeft()) co_return failure<CameraEntity>(profiles.leftValue());
  const auto& set = profiles.rightValue();
  if (!set || profileIndex < 0 || profileIndex >= static_cast<int>(set->profiles.size())) {
    co_return failure<CameraEntity>(SimulationFailure("Invalid profile selection for camera " + camera.deviceName()));
  }
  try {
    co_return co_await apply->call(camera, set->profiles[static_cast<size_t>(profileIndex)]);
  } catch (...) {
    co_return failure<CameraEntity>(
        SimulationFailure("Failed to apply profile \"" + profileName + "\": " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<CameraEntity>> ApplyCameraConfigurationUseCase::call(CameraEntity camera, CameraConfigType type,
                                                                        std::optional<std::string> profileName,
                                                                        std::optional<int> profileIndex) {
  const std::string path = camera.devicePath();
  try {
    devLogInfo("Applying configuration after streaming", kTag,
               LogData{{"cameraDevicePath", path}, {"configType", displayName(type)}});
    Result<CameraEntity> result = success(camera);
    switch (type) {
      case CameraConfigType::defaultConfig:
        break;
      case CameraConfigType::ospProfile:
        result = co_await applyOspProfile(camera);
        break;
      case CameraConfigType::profile:
        if (!profileName || !profileIndex) {
          co_return failure<CameraEntity>(
              SimulationFailure("Profile name and index are required for profile configuration"));
        }
        result = co_await applyStoredProfile(camera, *profileName, *profileIndex);
        break;
    }
    if (result.isLeft()) co_return result;
    devLogInfo("Configuration applied successfully after streaming", kTag);
    co_return result;
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Failed to apply configuration after streaming", kTag, error, LogData{{"cameraDevicePath", path}});
    co_return failure<CameraEntity>(SimulationFailure("Failed to apply configuration: " + error));
  }
}

}  // namespace kv
