/*
 * Tells the service locator how to build the profile classes; nothing is built while these
 * functions run. Where several types are listed, the first is the one to look up, the second the
 * class to construct, and the rest are what its constructor receives.
 */
#include "features/profile_management/data/profile_management_registrations.h"

#include "core/platform/service_locator.h"
#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/data/repositories/profile_repository_impl.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/domain/usecases/save_current_camera_settings.h"

namespace kv {
void registerProfileManagementDataSources(ServiceLocator& l) {
  // Registered under the interface, which is the type the repository asks for.
  l.registerLazyBuilt<ProfileLocalDataSource, ProfileLocalDataSourceImpl>();
}

void registerProfileManagementRepositories(ServiceLocator& l) {
  // The shared instance matters here: the repository holds the FileWorkSequence that runs the
  // store operations one after another. A second instance would have a sequence of its own, and
  // its read, change and write could fall between those of the first.
  l.registerLazyBuilt<ProfileRepository, ProfileRepositoryImpl, ProfileLocalDataSource>();
}

void registerProfileManagementConverters(ServiceLocator& l) {
  // The converters list no dependencies; SaveCurrentCameraSettings below names both of them.
  l.registerLazyBuilt<IspProfilePropertyConverter>();
  l.registerLazyBuilt<UvcProfilePropertyConverter>();
}

void registerProfileManagementUseCases(ServiceLocator& l) {
  l.registerLazyBuilt<AddProfile, AddProfile, ProfileRepository>();
  l.registerLazyBuilt<GetProfiles, GetProfiles, ProfileRepository>();
  l.registerLazyBuilt<DeleteProfile, DeleteProfile, ProfileRepository>();
  l.registerLazyBuilt<ActivateProfile, ActivateProfile, ProfileRepository>();
  l.registerLazyBuilt<UpdateProfile, UpdateProfile, ProfileRepository>();
  l.registerLazyBuilt<SaveProfile, SaveProfile, ProfileRepository>();
  l.registerLazyBuilt<SaveCurrentCameraSettings, SaveCurrentCameraSettings, ProfileRepository, BulkIspPropertyUseCase,
                      BulkUvcPropertyUseCase, IspProfilePropertyConverter, UvcProfilePropertyConverter,
                      CameraHandleService>();
  l.registerLazyBuilt<ApplyProfileUseCase, ApplyProfileUseCase, CameraHandleService, ToggleControlModeUseCase,
                      CameraRepository>();
  // Builds on ApplyProfileUseCase from the row above. As building waits for the first look-up, the
  // order of the rows is free, but a type must be registered by the time something that needs it
  // is looked up.
  l.registerLazyBuilt<ActivateOspProfileUseCase, ActivateOspProfileUseCase, CameraHandleService, ApplyProfileUseCase>();
  l.registerLazyBuilt<ImportProfileUseCase, ImportProfileUseCase, ProfileRepository>();
  l.registerLazyBuilt<ExportProfileUseCase>();
}

void registerProfileManagement(ServiceLocator& locator) {
  registerProfileManagementDataSources(locator);
  registerProfileManagementRepositories(locator);
  registerProfileManagementConverters(locator);
  registerProfileManagementUseCases(locator);
}

}  // namespace kv
