#pragma once

namespace kv {

class ServiceLocator;

// The firmware classes as lazy singletons, in groups that start-up interleaves with the other
// subsystems' rows.

// FirmwareRemoteDataSource (its own HTTP client and two catalogue caches).
void registerFirmwareManagementDataSources(ServiceLocator& locator);
// FirmwareInfoRepository (CameraHandleService), FirmwareRepository (FirmwareRemoteDataSource).
void registerFirmwareManagementRepositories(ServiceLocator& locator);
// FirmwareDownloadRepository (a new HTTP client).
void registerFirmwareDownloadRepository(ServiceLocator& locator);
// GetFirmwareInfoUseCase, GetCameraModulesUseCase, GetFirmwareListUseCase,
// GetFirmwareForModuleUseCase, DownloadFirmwareUseCase.
void registerFirmwareManagementUseCases(ServiceLocator& locator);

}  // namespace kv
