#include "features/property_controls/data/property_controls_registrations.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"
#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/data/repositories/property_repositories.h"
#include "features/property_controls/domain/usecases/property_usecases.h"

namespace kv {
namespace {

// Registers `Type` as an `Impl` built from the locator's instances of `Inputs`.
template <class Type, class Impl = Type, class... Inputs>
void lazy(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  l->registerLazySingleton<Type>([l] { return std::make_shared<Impl>(l->get<Inputs>()...); });
}

}  // namespace

void registerPropertyControlsDataSources(ServiceLocator& l) {
  lazy<UvcPropertyRemoteDataSource, UvcPropertyRemoteDataSourceImpl>(l);
  lazy<IspPropertyRemoteDataSource, IspPropertyRemoteDataSourceImpl>(l);
}

void registerPropertyControlsRepositories(ServiceLocator& l) {
  lazy<UvcPropertyRepository, UvcPropertyRepositoryImpl, UvcPropertyRemoteDataSource, CameraHandleService>(l);
  lazy<IspPropertyRepository, IspPropertyRepositoryImpl, IspPropertyRemoteDataSource, CameraHandleService>(l);
}

void registerPropertyControlsUseCases(ServiceLocator& l) {
  lazy<GetUvcPropertyUseCase, GetUvcPropertyUseCase, UvcPropertyRepository>(l);
  lazy<SetUvcPropertyUseCase, SetUvcPropertyUseCase, UvcPropertyRepository>(l);
  lazy<GetUvcPropertyRangeUseCase, GetUvcPropertyRangeUseCase, UvcPropertyRepository>(l);
  lazy<ResetUvcPropertyUseCase, ResetUvcPropertyUseCase, UvcPropertyRepository>(l);
  lazy<GetAllUvcPropertiesUseCase, GetAllUvcPropertiesUseCase, UvcPropertyRepository>(l);
  lazy<GetIspPropertyUseCase, GetIspPropertyUseCase, IspPropertyRepository>(l);
  lazy<SetIspPropertyUseCase, SetIspPropertyUseCase, IspPropertyRepository>(l);
  lazy<GetIspPropertyRangeUseCase, GetIspPropertyRangeUseCase, IspPropertyRepository>(l);
  lazy<ResetIspPropertyUseCase, ResetIspPropertyUseCase, IspPropertyRepository>(l);
  lazy<GetAllIspPropertiesUseCase, GetAllIspPropertiesUseCase, IspPropertyRepository>(l);
}

void registerPropertyControlsUseCaseBundles(ServiceLocator& l) {
  lazy<UvcPropertyUseCases, UvcPropertyUseCases, GetUvcPropertyUseCase, SetUvcPropertyUseCase,
       GetUvcPropertyRangeUseCase, ResetUvcPropertyUseCase>(l);
  lazy<BulkUvcPropertyUseCase, BulkUvcPropertyUseCase, SetUvcPropertyUseCase, GetUvcPropertyUseCase>(l);
  lazy<ValidateUvcPropertyUseCase, ValidateUvcPropertyUseCase, GetUvcPropertyRangeUseCase>(l);
  lazy<IspPropertyUseCases, IspPropertyUseCases, GetIspPropertyUseCase, SetIspPropertyUseCase,
       GetIspPropertyRangeUseCase, ResetIspPropertyUseCase>(l);
  lazy<BulkIspPropertyUseCase, BulkIspPropertyUseCase, SetIspPropertyUseCase, GetIspPropertyUseCase>(l);
  lazy<ValidateIspPropertyUseCase, ValidateIspPropertyUseCase, GetIspPropertyRangeUseCase>(l);
}

void registerPropertyControls(ServiceLocator& locator) {
  registerPropertyControlsDataSources(locator);
  registerPropertyControlsRepositories(locator);
  registerPropertyControlsUseCases(locator);
  registerPropertyControlsUseCaseBundles(locator);
}

}  // namespace kv
