/*
 * Builds a profile from what the camera reports now and stores it through the repository. The
 * selected format comes from the entity, then the ISP and UVC values are read from the device one
 * after the other. A bulk read that fails is replaced by the converter's defaults and the save
 * goes on; only an exception ends it before the store is reached.
 */
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/profile_management/domain/entities/profile_property_definitions.h"

namespace kv {
namespace {

const char* const kTag = "SaveCurrentCameraSettings";

// Without a selected format the part keeps its default-constructed values, and the save still goes
// on.
CameraProfileSettingsEntity formatPart(const CameraEntity& camera) {
  const auto format = camera.selectedFormat();
  if (!format) return {};
  return {.framerate = format->framerate(),
          .height = format->height(),
          .pixelFormat = format->formatDisplayName(),
          .width = format->width()};
}

// Widens a list of ISP or UVC types to the common PropertyType that both bulk reads take, keeping
// the order.
template <class Type>
std::vector<PropertyType> propertyTypes(const std::vector<Type>& types) {
  return {types.begin(), types.end()};
}

}  // namespace

QCoro::Task<Result<CameraProfileEntity>> SaveCurrentCameraSettings::call(CameraEntity camera, std::string profileName) {
  // Declared outside the try block because the store call comes after it: a failure of the store
  // keeps its own text and is not reported as a failed collection.
  ProfileEntity profile;
  try {
    ProfileSettingsEntity settings;
    settings.generateDate = now_();
    settings.cameraProfile = formatPart(camera);
    // The camera is a by-value parameter and lives in this coroutine's frame, so the references
    // given to the collectors stay valid while they wait.
    settings.ispProfiles = co_await collectIsp(camera);
    settings.uvcProfiles = co_await collectUvc(camera);
    settings.controlMode = camera.controlMode().toString();
    settings.productName = camera.deviceName();
    settings.profileVersion = "2";
    settings.uid = "";
    profile = {.profileName = profileName, .settings = std::move(settings)};
  } catch (...) {
    co_return failure<CameraProfileEntity>(
        ProfileFailure("Failed to collect camera settings: " + errorText(std::current_exception())));
  }
  co_return co_await repository_->saveProfileWithSettings(camera.deviceName(), std::move(profile));
}

QCoro::Task<IspProfileSettingsEntity> SaveCurrentCameraSettings::collectIsp(const CameraEntity& camera) {
  // The list of properties to read depends on whether the camera supports eHDR.
  auto types = propertyTypes(ProfilePropertyDefinitions::getIspPropertiesForCamera(camera.isSupportEHDR()));
  auto read = co_await bulkIsp_->getMultipleProperties(camera, std::move(types));
  // Read before the bulk result is examined, so the defaults and the real values both carry the
  // frame rate.
  const std::optional<int> maxFps = co_await readMaxFps(camera);
  if (read.isLeft()) {
    IspProfileSettingsEntity defaults = ispConverter_->propertiesToProfileSettings({});
    defaults.maxFps = maxFps;
    devLogInfo("ISP properties collection failed, returning defaults", kTag, {{"defaultSettings", defaults.toMap()}});
    co_return defaults;
  }
  IspProfileSettingsEntity values = ispConverter_->propertiesToProfileSettings(read.rightValue()).copyWith(maxFps);
  devLogInfo("ISP properties collected successfully", kTag, {{"settings", values.toMap()}});
  co_return values;
}

// Gives none in three cases: no handle for the device path, a failed SDK call, or a success
// without data. An unknown limit is thus never stored as a number such as 0.
QCoro::Task<std::optional<int>> SaveCurrentCameraSettings::readMaxFps(const CameraEntity& camera) {
  const auto handle = handles_->getCameraHandle(camera.devicePath());
  if (!handle) co_return std::nullopt;
  const auto result = co_await KoviraSDKService::getMaxFPS(*handle);
  if (!result.isSuccess() || !result.data()) co_return std::nullopt;
  co_return *result.data();
}

QCoro::Task<UvcProfileSettingsEntity> SaveCurrentCameraSettings::collectUvc(const CameraEntity& camera) {
  auto read =
      co_await bulkUvc_->getMultipleProperties(camera, propertyTypes(ProfilePropertyDefinitions::uvcProperties()));
  if (read.isLeft()) {
    UvcProfileSettingsEntity defaults = uvcConverter_->propertiesToProfileSettings({});
    devLogInfo("UVC properties collection failed, returning defaults", kTag, {{"defaultSettings", defaults.toMap()}});
    co_return defaults;
  }
  UvcProfileSettingsEntity values = uvcConverter_->propertiesToProfileSettings(read.rightValue());
  devLogInfo("UVC properties collected successfully", kTag, {{"settings", values.toMap()}});
  co_return values;
}

}  // namespace kv
