#pragma once

namespace kv {

class ServiceLocator;

// Registers the camera data layer and the camera use cases as lazy singletons: the two camera data
// sources, CameraRepositoryImpl (also under CameraRepository, one instance), CameraHandleService,
// the format data source and repository, and the use cases. CloseCameraUseCase takes the
// CameraStreamingService registered by the streaming layer when it is first looked up.
void registerCameraManagement(ServiceLocator& locator);

}  // namespace kv
