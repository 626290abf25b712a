#pragma once

#include <memory>

#include "core/platform/state/provider.h"

namespace kv {

class GetFirmwareInfoUseCase;

// The service locator's GetFirmwareInfoUseCase; the root overrides give it the same instance.
extern const Provider<std::shared_ptr<GetFirmwareInfoUseCase>> getFirmwareInfoUseCaseProvider;

}  // namespace kv
