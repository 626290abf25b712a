/*
 * Connects the service locator to the state store: each provider here hands out one camera
 * repository, use case or service as a shared pointer obtained from the locator. They share one
 * template that builds the create function from the type alone. The control, discovery and format
 * notifiers receive their dependencies through these providers and do not call the locator
 * themselves.
 */
#include "features/camera_management/presentation/providers/camera_service_providers.h"

#include "core/platform/service_locator.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/services/background_camera_discovery_service.h"
#include "features/camera_management/domain/services/camera_connection_monitor_service.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/domain/usecases/set_format_use_case.h"

namespace kv {

namespace {
// The locator call sits inside the returned lambda, so defining these namespace-scope providers
// does not touch the locator yet. T must be registered by the time the lambda runs. The Ref is
// ignored, so no dependency on another provider arises.
template <class T>
typename Provider<std::shared_ptr<T>>::Create fromLocator() {
  return [](Ref&) { return sl.get<T>(); };
}
}  // namespace

const Provider<std::shared_ptr<CameraRepository>> cameraRepositoryProvider("cameraRepositoryProvider",
                                                                           fromLocator<CameraRepository>());
const Provider<std::shared_ptr<SelectCameraUseCase>> selectCameraUseCaseProvider("selectCameraUseCaseProvider",
                                                                                 fromLocator<SelectCameraUseCase>());
const Provider<std::shared_ptr<CloseCameraUseCase>> closeCameraUseCaseProvider("closeCameraUseCaseProvider",
                                                                               fromLocator<CloseCameraUseCase>());
const Provider<std::shared_ptr<ReleaseCameraUseCase>> releaseCameraUseCaseProvider("releaseCameraUseCaseProvider",
                                                                                   fromLocator<ReleaseCameraUseCase>());
const Provider<std::shared_ptr<DiscoverCamerasUseCase>> discoverCamerasUseCaseProvider(
    "discoverCamerasUseCaseProvider", fromLocator<DiscoverCamerasUseCase>());
const Provider<std::shared_ptr<SetOspProfileFlagUseCase>> setOspProfileFlagUseCaseProvider(
    "setOspProfileFlagUseCaseProvider", fromLocator<SetOspProfileFlagUseCase>());
// Read together with cameraRepositoryProvider when the format notifier is built. The notifier
// keeps both shared pointers, so a later change in the locator would not reach it.
const Provider<std::shared_ptr<SetFormatUseCase>> setFormatUseCaseProvider("setFormatUseCaseProvider",
                                                                           fromLocator<SetFormatUseCase>());
const Provider<std::shared_ptr<BackgroundCameraDiscoveryService>> backgroundCameraDiscoveryServiceProvider(
    "backgroundCameraDiscoveryServiceProvider", fromLocator<BackgroundCameraDiscoveryService>());
const Provider<std::shared_ptr<CameraConnectionMonitorService>> cameraConnectionMonitorServiceProvider(
    "cameraConnectionMonitorServiceProvider", fromLocator<CameraConnectionMonitorService>());

}  // namespace kv
