#include "features/simulation/data/simulation_registrations.h"

#include "core/platform/service_locator.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/simulation/domain/usecases/apply_camera_configuration_use_case.h"
#include "features/simulation/domain/usecases/assign_camera_to_slot_use_case.h"

namespace kv {

void registerSimulationUseCases(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  l->registerLazySingleton<AssignCameraToSlotUseCase>(
      [l] { return std::make_shared<AssignCameraToSlotUseCase>(l->get<GetFirmwareInfoUseCase>()); });
  l->registerLazySingleton<ApplyCameraConfigurationUseCase>([l] {
    return std::make_shared<ApplyCameraConfigurationUseCase>(
        l->get<ApplyProfileUseCase>(), l->get<ActivateOspProfileUseCase>(), l->get<GetProfiles>());
  });
}

}  // namespace kv
