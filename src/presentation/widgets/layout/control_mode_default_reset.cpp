#include "presentation/widgets/layout/control_mode_default_reset.h"

#include <exception>
#include <optional>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/async.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/providers/property_providers.h"

namespace kv {

namespace {

constexpr const char* kTag = "LayoutSection";

QCoro::Task<> resetIsp(ProviderContainer* ref, CameraEntity camera) {
  try {
    std::shared_ptr<CameraHandleService> handles = ref->read(cameraHandleServiceProvider);
    std::optional<KyCameraHandle> handle = handles ? handles->getCameraHandle(camera.devicePath()) : std::nullopt;
    if (!handle) throw Exception("Camera handle not found for device index " + camera.devicePath());
    const KyStatusResult result = co_await KoviraSDKService::setISPImageProcessingDefault(*handle);
    if (!result.isSuccess()) throw Exception(result.error().value_or("Operation failed"));
    for (IspPropertyType type : IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) {
      auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(ref->read(propertyProvider(ispKey(camera, type))));
      if (holder) spawn(holder->refreshPropertyOnly());
    }
  } catch (...) {
    devLogError("ISP default reset failed: " + errorText(std::current_exception()), kTag);
    throw;
  }
}

QCoro::Task<> resetUvc(ProviderContainer* ref, CameraEntity camera) {
  try {
    for (UvcPropertyType type : uvcAllProperties()) {
      if (isDisabled(type)) continue;
      auto holder = std::dynamic_pointer_cast<UvcPropertyNotifier>(ref->read(propertyProvider(uvcKey(camera, type))));
      if (holder) co_await holder->resetToDefault();
    }
  } catch (...) {
    devLogError("UVC default reset failed: " + errorText(std::current_exception()), kTag);
    throw;
  }
}

}  // namespace

QCoro::Task<ResetResult> ControlModeDefaultReset::perform(ProviderContainer& ref) {
  ProviderContainer* container = &ref;
  const SelectedCameraValue mainCamera = container->read(selectedCameraProvider)->state();
  std::optional<CameraEntity> camera;
  if (mainCamera.hasData() && mainCamera.value() && mainCamera.value()->isInitialized()) camera = mainCamera.value();
  if (!camera) co_return ResetFailure{"No camera selected", Exception("No camera selected")};
  std::optional<Exception> caught;
  std::string error;
  try {
    if (camera->controlMode() == ControlMode::uvc) {
      co_await resetUvc(container, *camera);
    } else {
      co_await resetIsp(container, *camera);
    }
    co_return ResetSuccess{};
  } catch (const Exception& raised) {
    caught = raised;
    error = raised.what();
  } catch (...) {
    error = errorText(std::current_exception());
    caught = Exception(error);
  }
  devLogError("Reset failed: " + error + "\nStack trace: ", kTag);
  co_return ResetFailure{"Failed to reset: " + error, *caught};
}

}  // namespace kv
