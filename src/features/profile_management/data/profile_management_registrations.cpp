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
namespace {

// Registers `Type` as an `Impl` built from the locator's instances of `Inputs`.
template <class Type, class Impl = Type, class... Inputs>
void lazy(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  l->registerLazySingleton<Type>([l] { return std::make_shared<Impl>(l->get<Inputs>()...); });
}

}  // namespace

void registerProfileManagementDataSources(ServiceLocator& l) {
  lazy<ProfileLocalDataSource, ProfileLocalDataSourceImpl>(l);
}

void registerProfileManagementRepositories(ServiceLocator& l) {
  lazy<ProfileRepository, ProfileRepositoryImpl, ProfileLocalDataSource>(l);
}

void registerProfileManagementConverters(ServiceLocator& l) {
  lazy<IspProfilePropertyConverter>(l);
  lazy<UvcProfilePropertyConverter>(l);
}

void registerProfileManagementUseCases(ServiceLocator& l) {
  lazy<AddProfile, AddProfile, ProfileRepository>(l);
  lazy<GetProfiles, GetProfiles, ProfileRepository>(l);
  lazy<DeleteProfile, DeleteProfile, ProfileRepository>(l);
  lazy<ActivateProfile, ActivateProfile, ProfileRepository>(l);
  lazy<UpdateProfile, UpdateProfile, ProfileRepository>(l);
  lazy<SaveProfile, SaveProfile, ProfileRepository>(l);
  lazy<SaveCurrentCameraSettings, SaveCurrentCameraSettings, ProfileRepository, BulkIspPropertyUseCase,
       BulkUvcPropertyUseCase, IspProfilePropertyConverter, UvcProfilePropertyConverter, CameraHandleService>(l);
  lazy<ApplyProfileUseCase, ApplyProfileUseCase, CameraHandleService, ToggleControlModeUseCase, CameraRepository>(l);
  lazy<ActivateOspProfileUseCase, ActivateOspProfileUseCase, CameraHandleService, ApplyProfileUseCase>(l);
  lazy<ImportProfileUseCase, ImportProfileUseCase, ProfileRepository>(l);
  lazy<ExportProfileUseCase>(l);
}

void registerProfileManagement(ServiceLocator& locator) {
  registerProfileManagementDataSources(locator);
  registerProfileManagementRepositories(locator);
  registerProfileManagementConverters(locator);
  registerProfileManagementUseCases(locator);
}

}  // namespace kv
