/*
 * Tells the service locator how to build the property-control classes, from the data sources up to
 * the use-case bundles. In a registerLazyBuilt row the first type is the one looked up, the second
 * the class built for it, and the rest are what its constructor receives. Building waits for the
 * first lookup, so a row records wiring and creates nothing yet. Looking up a bundle then pulls in
 * its use cases, their shared repository, the data source and CameraHandleService.
 */
#include "features/property_controls/data/property_controls_registrations.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/domain/usecases/property_usecases.h"

namespace kv {
void registerPropertyControlsDataSources(ServiceLocator& l) {
  l.registerLazyBuilt<UvcPropertyRemoteDataSource, UvcPropertyRemoteDataSourceImpl>();
  l.registerLazyBuilt<IspPropertyRemoteDataSource, IspPropertyRemoteDataSourceImpl>();
}

void registerPropertyControlsRepositories(ServiceLocator& l) {
  // The dependencies follow the constructor's parameter order, data source before handle service.
  // A change to either order has to be made in both places, or the shared pointers no longer fit
  // the parameters.
  l.registerLazyBuilt<UvcPropertyRepository, UvcPropertyRepositoryImpl, UvcPropertyRemoteDataSource,
                      CameraHandleService>();
  l.registerLazyBuilt<IspPropertyRepository, IspPropertyRepositoryImpl, IspPropertyRemoteDataSource,
                      CameraHandleService>();
}

void registerPropertyControlsUseCases(ServiceLocator& l) {
  // A use case has no separate interface, so one class stands as both lookup type and built type.
  l.registerLazyBuilt<GetUvcPropertyUseCase, GetUvcPropertyUseCase, UvcPropertyRepository>();
  l.registerLazyBuilt<SetUvcPropertyUseCase, SetUvcPropertyUseCase, UvcPropertyRepository>();
  l.registerLazyBuilt<GetUvcPropertyRangeUseCase, GetUvcPropertyRangeUseCase, UvcPropertyRepository>();
  l.registerLazyBuilt<ResetUvcPropertyUseCase, ResetUvcPropertyUseCase, UvcPropertyRepository>();
  l.registerLazyBuilt<GetAllUvcPropertiesUseCase, GetAllUvcPropertiesUseCase, UvcPropertyRepository>();
  l.registerLazyBuilt<GetIspPropertyUseCase, GetIspPropertyUseCase, IspPropertyRepository>();
  l.registerLazyBuilt<SetIspPropertyUseCase, SetIspPropertyUseCase, IspPropertyRepository>();
  l.registerLazyBuilt<GetIspPropertyRangeUseCase, GetIspPropertyRangeUseCase, IspPropertyRepository>();
  l.registerLazyBuilt<ResetIspPropertyUseCase, ResetIspPropertyUseCase, IspPropertyRepository>();
  l.registerLazyBuilt<GetAllIspPropertiesUseCase, GetAllIspPropertiesUseCase, IspPropertyRepository>();
}

void registerPropertyControlsUseCaseBundles(ServiceLocator& l) {
  // Takes four of the five UVC use cases; GetAllUvcPropertiesUseCase is not part of the bundle.
  l.registerLazyBuilt<UvcPropertyUseCases, UvcPropertyUseCases, GetUvcPropertyUseCase, SetUvcPropertyUseCase,
                      GetUvcPropertyRangeUseCase, ResetUvcPropertyUseCase>();
  // Set comes before Get here, the reverse of the bundle row above.
  l.registerLazyBuilt<BulkUvcPropertyUseCase, BulkUvcPropertyUseCase, SetUvcPropertyUseCase, GetUvcPropertyUseCase>();
  l.registerLazyBuilt<ValidateUvcPropertyUseCase, ValidateUvcPropertyUseCase, GetUvcPropertyRangeUseCase>();
  l.registerLazyBuilt<IspPropertyUseCases, IspPropertyUseCases, GetIspPropertyUseCase, SetIspPropertyUseCase,
                      GetIspPropertyRangeUseCase, ResetIspPropertyUseCase>();
  l.registerLazyBuilt<BulkIspPropertyUseCase, BulkIspPropertyUseCase, SetIspPropertyUseCase, GetIspPropertyUseCase>();
  l.registerLazyBuilt<ValidateIspPropertyUseCase, ValidateIspPropertyUseCase, GetIspPropertyRangeUseCase>();
}

void registerPropertyControls(ServiceLocator& locator) {
  registerPropertyControlsDataSources(locator);
  registerPropertyControlsRepositories(locator);
  registerPropertyControlsUseCases(locator);
  registerPropertyControlsUseCaseBundles(locator);
}

}  // namespace kv
