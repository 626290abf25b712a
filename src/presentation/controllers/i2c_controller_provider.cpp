/*
 * Defines the register tool's two providers: one builds the controller on its scope's container,
 * the other narrows the selected camera's state to an optional camera.
 */
#include "presentation/controllers/i2c_controller_provider.h"

#include "features/camera_management/presentation/providers/camera_providers.h"

namespace kv {

const NotifierProvider<I2CController> i2cControllerProvider("i2cControllerProvider", [](Ref& ref) {
  return std::make_shared<I2CController>(ref.container());
});

const Provider<std::optional<CameraEntity>> i2cMainCameraProvider("i2cMainCameraProvider", [](Ref& ref) {
  return ref.watch(selectedCameraProvider)->camera();
});

}  // namespace kv
