/*
 * Binds the firmware interfaces to their implementations as factories that build each object on
 * first request. Resolving a use case pulls in its repository, and the catalogue repository in
 * turn pulls in the data source, so the whole chain is built by nested lookups. Because those
 * lookups happen inside the factories, the groups may be registered in another order than they
 * depend on each other, provided all are in place before the first request.
 */
#include "features/firmware_management/data/firmware_management_registrations.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/service_locator.h"
#include "core/services/on_demand_http_client.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"
#include "features/firmware_management/data/repositories/firmware_info_repository_impl.h"
#include "features/firmware_management/data/repositories/firmware_repository_impl.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/usecases/firmware_catalogue_usecases.h"
#include "features/firmware_management/domain/usecases/get_firmware_for_module_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"

namespace kv {

void registerFirmwareManagementDataSources(ServiceLocator& locator) {
  // One shared instance matters here: the caches, the offline flag and the running fetches are
  // members, so a second one would fetch the catalogues again.
  locator.registerLazySingleton<FirmwareRemoteDataSource>(
      [] { return std::make_shared<FirmwareRemoteDataSourceImpl>(); });
}

void registerFirmwareManagementRepositories(ServiceLocator& locator) {
  // The factories keep this pointer and use it after the function has returned, so the locator
  // must outlive them.
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<FirmwareInfoRepository>(
      [sl] { return std::make_shared<FirmwareInfoRepositoryImpl>(sl->get<CameraHandleService>()); });
  sl->registerLazySingleton<FirmwareRepository>(
      [sl] { return std::make_shared<FirmwareRepositoryImpl>(sl->get<FirmwareRemoteDataSource>()); });
}

void registerFirmwareDownloadRepository(ServiceLocator& locator) {
  locator.registerLazySingleton<FirmwareDownloadRepository>(
      [] { return std::make_shared<FirmwareDownloadRepositoryImpl>(std::make_shared<OnDemandHttpClient>()); });
}

void registerFirmwareManagementUseCases(ServiceLocator& locator) {
  ServiceLocator* sl = &locator;
  sl->registerLazySingleton<GetFirmwareInfoUseCase>(
      [sl] { return std::make_shared<GetFirmwareInfoUseCase>(sl->get<FirmwareInfoRepository>()); });
  sl->registerLazySingleton<GetCameraModulesUseCase>(
      [sl] { return std::make_shared<GetCameraModulesUseCase>(sl->get<FirmwareRepository>()); });
  sl->registerLazySingleton<GetFirmwareListUseCase>(
      [sl] { return std::make_shared<GetFirmwareListUseCase>(sl->get<FirmwareRepository>()); });
  // Shares the repository of the two catalogue use cases, and with it the cached catalogues.
  sl->registerLazySingleton<GetFirmwareForModuleUseCase>(
      [sl] { return std::make_shared<GetFirmwareForModuleUseCase>(sl->get<FirmwareRepository>()); });
  sl->registerLazySingleton<DownloadFirmwareUseCase>(
      [sl] { return std::make_shared<DownloadFirmwareUseCase>(sl->get<FirmwareDownloadRepository>()); });
}

}  // namespace kv
