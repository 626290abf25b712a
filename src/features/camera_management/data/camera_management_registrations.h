#pragma once

namespace kv {

class ServiceLocator;

// Registers the camera data layer and the camera use cases as lazy singletons: the two camera data
// sources, CameraRepositoryImpl (also under CameraRepository, one instance), CameraHandleService,
// the format data source and repository, the connection monitor and background discovery
// services, and the use cases (SetFormatUseCase included). CameraStreamingService is registered
// (over the process-wide stream manager) unless registered already.
void registerCameraManagement(ServiceLocator& locator);

}  // namespace kv
