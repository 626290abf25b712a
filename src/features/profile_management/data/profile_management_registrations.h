#pragma once

namespace kv {

class ServiceLocator;

// The profile classes as lazy singletons, in four groups that start-up interleaves with the other
// subsystems' rows.

// ProfileLocalDataSource (built from nothing).
void registerProfileManagementDataSources(ServiceLocator& locator);
// ProfileRepository (the data source).
void registerProfileManagementRepositories(ServiceLocator& locator);
// IspProfilePropertyConverter, UvcProfilePropertyConverter.
void registerProfileManagementConverters(ServiceLocator& locator);
// AddProfile, GetProfiles, DeleteProfile, ActivateProfile, UpdateProfile, SaveProfile,
// SaveCurrentCameraSettings, ApplyProfileUseCase, ActivateOspProfileUseCase, ImportProfileUseCase,
// ExportProfileUseCase. They need CameraHandleService, ToggleControlModeUseCase, CameraRepository and
// the two bulk property use cases when first looked up.
void registerProfileManagementUseCases(ServiceLocator& locator);

// The four groups above, in that order.
void registerProfileManagement(ServiceLocator& locator);

}  // namespace kv
