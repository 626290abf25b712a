#pragma once

namespace kv {

class ServiceLocator;

// The property classes as lazy singletons, in four groups that start-up may interleave with the
// other subsystems' rows. Each needs CameraHandleService from the camera layer when first looked up.

// UvcPropertyRemoteDataSource, IspPropertyRemoteDataSource (built from nothing).
void registerPropertyControlsDataSources(ServiceLocator& locator);
// UvcPropertyRepository, IspPropertyRepository (data source and CameraHandleService).
void registerPropertyControlsRepositories(ServiceLocator& locator);
// Get, Set, GetRange, Reset and GetAll use cases, UVC then ISP (the repository of their kind).
void registerPropertyControlsUseCases(ServiceLocator& locator);
// UvcPropertyUseCases, BulkUvcPropertyUseCase, ValidateUvcPropertyUseCase, then the same for ISP.
void registerPropertyControlsUseCaseBundles(ServiceLocator& locator);

// The four groups above, in that order.
void registerPropertyControls(ServiceLocator& locator);

}  // namespace kv
