#pragma once

#include <memory>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "presentation/controllers/i2c_controller.h"

namespace kv {

// The one register-command controller, kept for the life of its scope.
extern const NotifierProvider<I2CController> i2cControllerProvider;

// The main camera as the register tool sees it: the selected camera's data, none while it loads
// or is in error.
extern const Provider<std::optional<CameraEntity>> i2cMainCameraProvider;

}  // namespace kv
