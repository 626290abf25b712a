#pragma once

// The register tool's dependencies in a private container: a main camera (or none) and a
// handle service that counts its look-ups.

#include <optional>
#include <string>

#include "core/app_services/camera_handle_service.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "presentation/controllers/i2c_controller_provider.h"

namespace kvtest {

class FakeCameraHandleService : public kv::CameraHandleService {
 public:
  std::optional<kv::KyCameraHandle> getCameraHandle(const std::string& devicePath) override {
    lookups.push_back(devicePath);
    if (!handle || devicePath != cameraPath) return std::nullopt;
    return handle;
  }
  bool validateHandle(const kv::KyCameraHandle& h) override { return h.handleId > 0; }
  void debugCameraHandles() override {}

  std::string cameraPath = "/dev/video0";
  std::optional<kv::KyCameraHandle> handle = kv::KyCameraHandle{7};
  std::vector<std::string> lookups;
};

inline kv::CameraEntity cameraAt(const std::string& path) {
  kv::CameraFields fields;
  fields.deviceName = "Camera";
  fields.devicePath = path;
  fields.isKoviraCamera = true;
  fields.isInitialized = true;
  fields.isOpen = true;
  return kv::CameraEntity(std::move(fields));
}

// Installs the main camera and the handle service of the test in `container`.
class I2CToolScope {
 public:
  explicit I2CToolScope(kv::ProviderContainer& container) : container_(&container) {
    container.overrideProvider(kv::i2cMainCameraProvider, [this](kv::Ref&) { return mainCamera; });
    container.overrideProvider(kv::cameraHandleServiceProvider,
                               [this](kv::Ref&) -> std::shared_ptr<kv::CameraHandleService> { return handles; });
  }
  // Changes the main camera; the next block reads it.
  void setMainCamera(std::optional<kv::CameraEntity> camera) {
    mainCamera = std::move(camera);
    container_->invalidate(kv::i2cMainCameraProvider);
  }

  std::optional<kv::CameraEntity> mainCamera = cameraAt("/dev/video0");
  std::shared_ptr<FakeCameraHandleService> handles = std::make_shared<FakeCameraHandleService>();

 private:
  kv::ProviderContainer* container_;
};

}  // namespace kvtest
