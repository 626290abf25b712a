/*
 * Gives capture code one view of the selected camera and its streaming flags, through replaceable
 * callables or the root container's providers. Where a callable is empty, the streaming methods
 * fall back to the root container, while the camera methods report no camera. The readiness check
 * combines both sides.
 */
#include "features/capture_tools/presentation/providers/capture_camera_source.h"

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"

namespace kv {

namespace {

// The local static is constructed on first use, so the order in which source files initialise
// their globals does not matter. It is returned by reference so that setDefault() can assign to
// it.
std::shared_ptr<CaptureCameraSource>& installedCaptureSource() {
  static std::shared_ptr<CaptureCameraSource> source;
  return source;
}

// selectedCameraProvider of the root container.
std::shared_ptr<CaptureCameraSource> rootSource() {
  auto source = std::make_shared<CaptureCameraSource>();
  source->selectedCamera = [] { return ProviderContainer::root().read(selectedCameraProvider)->state(); };
  source->watchSelectedCamera = [](std::function<void()> onChange) -> std::shared_ptr<void> {
    // The subscription is owned through a type-erased pointer; releasing the last copy destroys
    // it, and holders need not know the provider types.
    return std::make_shared<ProviderSubscription>(
        ProviderContainer::root().listen(selectedCameraProvider, std::move(onChange)));
  };
  return source;
}

}  // namespace

CaptureCameraState CaptureCameraSource::cameraState() const {
  if (!selectedCamera) return CaptureCameraState::data(std::nullopt);
  return selectedCamera();
}

std::optional<CameraEntity> CaptureCameraSource::camera() const {
  const CaptureCameraState state = cameraState();
  // Absence has two levels, a state without data and data holding an empty optional; both come out
  // as none.
  if (!state.hasData()) return std::nullopt;
  return state.value();
}

bool CaptureCameraSource::isStreaming(const std::string& devicePath) const {
  if (streamingFlag) return streamingFlag(devicePath);
  const auto flags = ProviderContainer::root().read(cameraStreamProvider)->state();
  auto it = flags.find(devicePath);
  // A device path without an entry counts as not streaming.
  return it != flags.end() && it->second;
}

std::shared_ptr<void> CaptureCameraSource::watchCamera(std::function<void()> onChange) const {
  if (!watchSelectedCamera) return nullptr;
  return watchSelectedCamera(std::move(onChange));
}

std::shared_ptr<void> CaptureCameraSource::watchStreamingFlags(std::function<void()> onChange) const {
  if (watchStreaming) return watchStreaming(std::move(onChange));
  auto subscription = std::make_shared<ProviderSubscription>(
      ProviderContainer::root().listen(cameraStreamProvider, std::move(onChange)));
  return subscription;
}

bool CaptureCameraSource::isCameraReady() const {
  const auto selected = camera();
  // The order matters: an empty optional is never dereferenced, and the flag is looked up only for
  // an initialised, open camera.
  return selected && selected->isInitialized() && selected->isOpen() && isStreaming(selected->devicePath());
}

std::shared_ptr<CaptureCameraSource> CaptureCameraSource::current() {
  if (auto source = installedCaptureSource()) return source;
  // Built on first need and then kept, so removing an installed source later leads back to the
  // same fallback object.
  static auto fallback = rootSource();
  return fallback;
}

void CaptureCameraSource::setDefault(std::shared_ptr<CaptureCameraSource> source) {
  installedCaptureSource() = std::move(source);
}

}  // namespace kv
