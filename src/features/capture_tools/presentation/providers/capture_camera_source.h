#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/async_value.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

using CaptureCameraState = AsyncValue<std::optional<CameraEntity>>;

// What the capture and recording holders and buttons read of the selected camera and of the
// streaming flags: by default selectedCameraProvider and cameraStreamProvider of the root
// container; tests install their own with setDefault. Streaming members left empty read
// cameraStreamProvider of the root container.
struct CaptureCameraSource {
  using Watch = std::function<std::shared_ptr<void>(std::function<void()> onChange)>;

  std::function<CaptureCameraState()> selectedCamera;
  // Calls `onChange` after each change of the selected camera while the returned token lives.
  Watch watchSelectedCamera;
  // The streaming flag of a device path, and its changes.
  std::function<bool(const std::string& devicePath)> streamingFlag;
  Watch watchStreaming;

  // The camera while the state holds data with one; none while loading or failed.
  std::optional<CameraEntity> camera() const;
  CaptureCameraState cameraState() const;
  bool isStreaming(const std::string& devicePath) const;
  std::shared_ptr<void> watchCamera(std::function<void()> onChange) const;
  std::shared_ptr<void> watchStreamingFlags(std::function<void()> onChange) const;
  // A camera is selected, initialised and open, and its streaming flag is set.
  bool isCameraReady() const;

  // The installed source; without one, the root container's providers.
  static std::shared_ptr<CaptureCameraSource> current();
  // Installs the source that current() hands out (null: the root container again).
  static void setDefault(std::shared_ptr<CaptureCameraSource> source);
};

}  // namespace kv
