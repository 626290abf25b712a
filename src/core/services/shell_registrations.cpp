#include "core/services/shell_registrations.h"

#include "core/platform/service_locator.h"
#include "core/services/options_preferences_service.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"

namespace kv {

void registerShellServices(ServiceLocator& locator) {
  locator.registerLazySingleton<OptionsPreferencesService>(
      [] { return std::make_shared<OptionsPreferencesService>(); });
  locator.registerLazySingleton<DirectoryNavigationUseCase>(
      [] { return std::make_shared<DirectoryNavigationUseCase>(); });
}

}  // namespace kv
