/*
 * Declares the providers through which camera code obtains its repository, use cases and services
 * as shared pointers.
 */
#pragma once

// The camera instances of the service locator as entries of the state store.

#include <memory>

#include "core/platform/state/provider.h"

namespace kv {

// Forward declarations are enough because a shared_ptr to an incomplete type can be named and
// copied. Code that calls a method on the object must include that class's own header.
class BackgroundCameraDiscoveryService;
class CameraConnectionMonitorService;
class CameraRepository;
class CloseCameraUseCase;
class DiscoverCamerasUseCase;
class ReleaseCameraUseCase;
class SelectCameraUseCase;
class SetFormatUseCase;
class SetOspProfileFlagUseCase;

// Without extern, a const object at namespace scope would have internal linkage and would not
// refer to the shared definition.
extern const Provider<std::shared_ptr<CameraRepository>> cameraRepositoryProvider;
extern const Provider<std::shared_ptr<SelectCameraUseCase>> selectCameraUseCaseProvider;
extern const Provider<std::shared_ptr<CloseCameraUseCase>> closeCameraUseCaseProvider;
extern const Provider<std::shared_ptr<ReleaseCameraUseCase>> releaseCameraUseCaseProvider;
extern const Provider<std::shared_ptr<DiscoverCamerasUseCase>> discoverCamerasUseCaseProvider;
extern const Provider<std::shared_ptr<SetOspProfileFlagUseCase>> setOspProfileFlagUseCaseProvider;
extern const Provider<std::shared_ptr<SetFormatUseCase>> setFormatUseCaseProvider;
extern const Provider<std::shared_ptr<BackgroundCameraDiscoveryService>> backgroundCameraDiscoveryServiceProvider;
extern const Provider<std::shared_ptr<CameraConnectionMonitorService>> cameraConnectionMonitorServiceProvider;

}  // namespace kv
