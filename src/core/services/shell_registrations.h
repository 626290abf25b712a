#pragma once

namespace kv {

class ServiceLocator;

// Registers the shell's services as lazy singletons: OptionsPreferencesService (initialised by
// start-up) and the DirectoryNavigationUseCase of the file pickers.
void registerShellServices(ServiceLocator& locator);

}  // namespace kv
