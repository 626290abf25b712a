#pragma once

namespace kv {

class ServiceLocator;

// AssignCameraToSlotUseCase (GetFirmwareInfoUseCase) and ApplyCameraConfigurationUseCase
// (ApplyProfileUseCase, ActivateOspProfileUseCase, GetProfiles) as lazy singletons.
void registerSimulationUseCases(ServiceLocator& locator);

}  // namespace kv
