#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kovirasdk/ky_camera_handle.h"

namespace kv {

class CameraRepository;

// Hands out the SDK handle of a camera known by its device path, from the camera repository's
// cache, only when the handle is valid.
class CameraHandleService {
 public:
  virtual ~CameraHandleService() = default;
  // The cached, valid handle; nothing otherwise (the cache is then written to the log).
  virtual std::optional<KyCameraHandle> getCameraHandle(const std::string& devicePath) = 0;
  // True exactly when handleId is greater than 0.
  virtual bool validateHandle(const KyCameraHandle& handle) = 0;
  virtual void debugCameraHandles() = 0;
};

class CameraHandleServiceImpl : public CameraHandleService {
 public:
  explicit CameraHandleServiceImpl(std::shared_ptr<CameraRepository> repository) : repository_(std::move(repository)) {}

  std::optional<KyCameraHandle> getCameraHandle(const std::string& devicePath) override;
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override;

 private:
  std::shared_ptr<CameraRepository> repository_;
};

}  // namespace kv
