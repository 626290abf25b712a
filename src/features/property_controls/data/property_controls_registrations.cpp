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
void registerLazily(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  l->registerLazySingleton<Type>([l] { return std::make_shared<Impl>(l->get<Inputs>()...); });
}

}  // namespace

void registerPropertyControlsDataSources(ServiceLocator& l) {
  registerLazily<UvcPropertyRemoteDataSource, UvcPropertyRemoteDataSourceImpl>(l);
  registerLazily<IspPropertyRemoteDataSource, IspPropertyRemoteDataSourceImpl>(l);
}

void registerPropertyControlsRepositories(ServiceLocator& l) {
  registerLazily<UvcPropertyRepository, UvcPropertyRepositoryImpl, UvcPropertyRemoteDataSource, CameraHandleService>(l);
  registerLazily<IspPropertyRepository, IspPropertyRepositoryImpl, IspPropertyRemoteDataSource, CameraHandleService>(l);
}

void registerPropertyControlsUseCases(ServiceLocator& l) {
  registerLazily<GetUvcPropertyUseCase, GetUvcPropertyUseCase, UvcPropertyRepository>(l);
  registerLazily<SetUvcPropertyUseCase, SetUvcPropertyUseCase, UvcPropertyRepository>(l);
  registerLazily<GetUvcPropertyRangeUseCase, GetUvcPropertyRangeUseCase, UvcPropertyRepository>(l);
  registerLazily<ResetUvcPropertyUseCase, ResetUvcPropertyUseCase, UvcPropertyRepository>(l);
  registerLazily<GetAllUvcPropertiesUseCase, GetAllUvcPropertiesUseCase, UvcPropertyRepository>(l);
  registerLazily<GetIspPropertyUseCase, GetIspPropertyUseCase, IspPropertyRepository>(l);
  registerLazily<SetIspPropertyUseCase, SetIspPropertyUseCase, IspPropertyRepository>(l);
  registerLazily<GetIspPropertyRangeUseCase, GetIspPropertyRangeUseCase, IspPropertyRepository>(l);
  registerLazily<ResetIspPropertyUseCase, ResetIspPropertyUseCase, IspPropertyRepository>(l);
  registerLazily<GetAllIspPropertiesUseCase, GetAllIspPropertiesUseCase, IspPropertyRepository>(l);
}

void registerPropertyControlsUseCaseBundles(ServiceLocator& l) {
  registerLazily<UvcPropertyUseCases, UvcPropertyUseCases, GetUvcPropertyUseCase, SetUvcPropertyUseCase,
                 GetUvcPropertyRangeUseCase, ResetUvcPropertyUseCase>(l);
  registerLazily<BulkUvcPropertyUseCase, BulkUvcPropertyUseCase, SetUvcPropertyUseCase, GetUvcPropertyUseCase>(l);
  registerLazily<ValidateUvcPropertyUseCase, ValidateUvcPropertyUseCase, GetUvcPropertyRangeUseCase>(l);
  registerLazily<IspPropertyUseCases, IspPropertyUseCases, GetIspPropertyUseCase, SetIspPropertyUseCase,
                 GetIspPropertyRangeUseCase, ResetIspPropertyUseCase>(l);
  registerLazily<BulkIspPropertyUseCase, BulkIspPropertyUseCase, SetIspPropertyUseCase, GetIspPropertyUseCase>(l);
  registerLazily<ValidateIspPropertyUseCase, ValidateIspPropertyUseCase, GetIspPropertyRangeUseCase>(l);
}

void registerPropertyControls(ServiceLocator& locator) {
  registerPropertyControlsDataSources(locator);
  registerPropertyControlsRepositories(locator);
  registerPropertyControlsUseCases(locator);
  registerPropertyControlsUseCaseBundles(locator);
}

}  // namespace kv
