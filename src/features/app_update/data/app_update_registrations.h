#pragma once

namespace kv {

class ServiceLocator;

// The application version check as lazy singletons, in groups that start-up interleaves with the
// other subsystems' rows.

// AppUpdateRemoteDataSource (a new HTTP client).
void registerAppUpdateDataSources(ServiceLocator& locator);
// AppUpdateRepository (AppUpdateRemoteDataSource).
void registerAppUpdateRepositories(ServiceLocator& locator);
// CheckAppVersionUseCase, DownloadAppUpdateUseCase (AppUpdateRepository).
void registerAppUpdateUseCases(ServiceLocator& locator);

}  // namespace kv
