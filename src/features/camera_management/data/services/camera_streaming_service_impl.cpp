#include "features/camera_management/data/services/camera_streaming_service_impl.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "features/camera_management/data/services/camera_stream_manager.h"

namespace kv {

std::optional<int> selectedFormatIndexIn(const CameraEntity& camera) {
  const auto selected = camera.selectedFormat();
  if (!selected) return std::nullopt;
  const auto& formats = camera.formatList();
  for (size_t i = 0; i < formats.size(); ++i) {
    if (formats[i] == *selected) return static_cast<int>(i);
  }
  return std::nullopt;
}

CameraStreamManager& CameraStreamingServiceImpl::manager() const {
  return manager_ ? *manager_ : CameraStreamManager::instance();
}

bool CameraStreamingServiceImpl::isStreaming(const std::string& devicePath) {
  return manager().isStreaming(devicePath);
}

QCoro::Task<Result<Unit>> CameraStreamingServiceImpl::startStreaming(CameraEntity camera,
                                                                     std::function<void(int)> onError) {
  const auto format = camera.selectedFormat();
  if (!format) co_return failure<Unit>(CameraFailure("No format selected for camera"));
  try {
    CameraStreamStart request;
    request.devicePath = camera.devicePath();
    request.format = value(format->format());
    request.formatIndex = selectedFormatIndexIn(camera);
    request.framerate = format->framerate();
    request.height = format->height();
    request.width = format->width();
    request.isMipi = camera.interfaceType() == KyCameraInterfaceType::mipiCsi2;
    request.onError = std::move(onError);
    co_return co_await manager().startCameraStream(std::move(request));
  } catch (...) {
    co_return failure<Unit>(CameraFailure("Failed to start streaming: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<Unit>> CameraStreamingServiceImpl::stopStreaming(std::string devicePath) {
  try {
    co_return co_await manager().stopCameraStream(std::move(devicePath));
  } catch (...) {
    co_return failure<Unit>(CameraFailure("Failed to stop streaming: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
