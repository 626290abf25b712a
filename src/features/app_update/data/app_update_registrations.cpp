/*
 * Binds the version check's classes in the service locator, each lazily and as a single shared
 * object. Every factory asks the locator for the layer beneath it, so a use case pulls in the
 * repository, which pulls in the data source with its HTTP client.
 */
#include "features/app_update/data/app_update_registrations.h"

#include "core/platform/service_locator.h"
#include "core/services/on_demand_http_client.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/app_update/data/repositories/app_update_repository_impl.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/domain/usecases/download_app_update_usecase.h"

namespace kv {

void registerAppUpdateDataSources(ServiceLocator& locator) {
  locator.registerLazySingleton<AppUpdateRemoteDataSource>(
      [] { return std::make_shared<AppUpdateRemoteDataSourceImpl>(std::make_shared<OnDemandHttpClient>()); });
}

void registerAppUpdateRepositories(ServiceLocator& locator) {
  // The factory keeps this pointer after the function has returned, so the locator must outlive
  // its registrations.
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<AppUpdateRepository>(
      [sl] { return std::make_shared<AppUpdateRepositoryImpl>(sl->get<AppUpdateRemoteDataSource>()); });
}

void registerAppUpdateUseCases(ServiceLocator& locator) {
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<CheckAppVersionUseCase>(
      [sl] { return std::make_shared<CheckAppVersionUseCase>(sl->get<AppUpdateRepository>()); });
  // Shares the one repository with CheckAppVersionUseCase, as both factories ask for the same
  // type.
  sl->registerLazySingleton<DownloadAppUpdateUseCase>(
      [sl] { return std::make_shared<DownloadAppUpdateUseCase>(sl->get<AppUpdateRepository>()); });
}

}  // namespace kv
