#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/repositories/camera_format_repository.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"

namespace kv {

// Sets a camera's stream format with its stream paused around the change: a running stream is
// stopped, the format set 100 ms later, and the stream restarted with getUpdatedCamera's camera.
// A running recording of the camera is stopped (and its video saved) before anything else.
class SetFormatUseCase {
 public:
  // Stops the camera's recording when one runs, saving the video as the record button does. May
  // raise; the format is then left as it was.
  using StopRecordingIfRunning = std::function<QCoro::Task<>(std::string devicePath)>;

  SetFormatUseCase(std::shared_ptr<CameraFormatRepository> formats, std::shared_ptr<CameraStreamingService> streaming)
      : formats_(std::move(formats)), streaming_(std::move(streaming)) {}

  QCoro::Task<Result<Unit>> call(
      CameraEntity camera, int formatIndex,
      CameraStreamingService::UpdatedCamera getUpdatedCamera = CameraStreamingService::UpdatedCamera(),
      std::function<void(int)> onError = nullptr,
      CameraStreamingService::PropertyRefresh onPropertyRefresh = CameraStreamingService::PropertyRefresh());

  // Installed by the recording state; an empty function removes it.
  void setStopRecordingIfRunning(StopRecordingIfRunning stop) { stopRecording_ = std::move(stop); }

 private:
  std::shared_ptr<CameraFormatRepository> formats_;
  std::shared_ptr<CameraStreamingService> streaming_;
  StopRecordingIfRunning stopRecording_;
};

}  // namespace kv
