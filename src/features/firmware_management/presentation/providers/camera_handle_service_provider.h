#pragma once

#include <memory>

#include "core/platform/state/provider.h"

namespace kv {

class CameraHandleService;

// Hands the service locator's camera handle service to the property controls, the firmware code
// and the I2C tool. Holds no state of its own.
extern const Provider<std::shared_ptr<CameraHandleService>> cameraHandleServiceProvider;

}  // namespace kv
