#pragma once

// The real selected-camera holder of a container, over a connection state that never starts (no
// discovery, no SDK): the test makes a camera the main camera, or publishes loading or an error;
// mode changes take the real path through the camera control holder.

#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"

namespace kvtest {

class SelectedCameraStub {
 public:
  explicit SelectedCameraStub(kv::ProviderContainer& container) : container_(&container) {
    container.overrideProvider(kv::setOspProfileFlagUseCaseProvider,
                               [](kv::Ref&) { return std::shared_ptr<kv::SetOspProfileFlagUseCase>(); });
    container.overrideProvider(kv::cameraConnectionProvider, [](kv::Ref& ref) {
      return std::make_shared<kv::EnhancedCameraConnectionNotifier>(
          kv::EnhancedCameraConnectionNotifier::Dependencies{}, ref.container());
    });
    container.overrideProvider(
        kv::selectedCameraProvider, [](kv::Ref& ref) -> std::shared_ptr<kv::SelectedCameraNotifierCompat> {
          return std::make_shared<Holder>(ref.read(kv::cameraConnectionProvider), ref.container());
        });
  }

  // Makes `camera` (or none) the main camera, as a finished selection does.
  void select(std::optional<kv::CameraEntity> camera) {
    container_->read(kv::cameraConnectionProvider)->syncSelectedCamera(camera);
    // The holder publishes only changes of the camera; after loading or an error it must show data.
    const auto data = kv::SelectedCameraValue::data(std::move(camera));
    if (!(holder()->state() == data)) holder()->publish(data);
  }
  void publishLoading() { holder()->publish(kv::SelectedCameraValue::loading()); }
  void publishError(const std::string& error) { holder()->publish(kv::SelectedCameraValue::error(error)); }
  std::optional<kv::CameraEntity> camera() { return container_->read(kv::selectedCameraProvider)->camera(); }

 private:
  class Holder : public kv::SelectedCameraNotifierCompat {
   public:
    using SelectedCameraNotifierCompat::SelectedCameraNotifierCompat;
    void publish(kv::SelectedCameraValue value) { forceState(std::move(value)); }
  };
  std::shared_ptr<Holder> holder() {
    return std::static_pointer_cast<Holder>(container_->read(kv::selectedCameraProvider));
  }

  kv::ProviderContainer* container_;
};

// A camera as the selection makes it: initialised and open.
inline kv::CameraEntity selectedCamera(const std::string& path, kv::ControlMode mode = kv::ControlMode::isp,
                                       kv::KyCameraInterfaceType interface = kv::KyCameraInterfaceType::usb,
                                       const std::string& name = "Kovira KV-0821-C12-M") {
  return kv::CameraEntity(kv::CameraFields{.deviceName = name,
                                           .devicePath = path,
                                           .interfaceType = interface,
                                           .isKoviraCamera = true,
                                           .isInitialized = true,
                                           .isOpen = true,
                                           .controlMode = mode});
}

}  // namespace kvtest
