#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

// The use cases' face of the stream manager: starts and stops a camera's stream.
class CameraStreamingService {
 public:
  // The work done while the stream is paused.
  using Operation = std::function<QCoro::Task<Result<Unit>>()>;
  // The camera to restart with (may raise; the original camera is used then).
  using UpdatedCamera = std::function<QCoro::Task<CameraEntity>()>;
  // Runs after a successful restart (may raise).
  using PropertyRefresh = std::function<QCoro::Task<>(CameraEntity camera)>;
  using Delay = std::function<QCoro::Task<>(int ms)>;

  static constexpr int kPauseBeforeOperationMs = 100;

  virtual ~CameraStreamingService() = default;

  virtual bool isStreaming(const std::string& devicePath) = 0;
  // Streams the camera's selected format; stream errors of the running stream reach onError.
  virtual QCoro::Task<Result<Unit>> startStreaming(CameraEntity camera, std::function<void(int)> onError) = 0;
  // Success when nothing streams for the path.
  virtual QCoro::Task<Result<Unit>> stopStreaming(std::string devicePath) = 0;

  // Runs `operation` with the camera's stream paused: a running stream is stopped, 100 ms pass,
  // the operation runs, and the stream is started again with the camera getUpdatedCamera gives,
  // then onPropertyRefresh runs. Gives the operation's result, the stop's failure, or
  // "Operation succeeded but failed to resume streaming: <failure>" when no stream runs after
  // the restart.
  virtual QCoro::Task<Result<Unit>> pauseAndResumeStreaming(CameraEntity camera, Operation operation,
                                                            UpdatedCamera getUpdatedCamera = UpdatedCamera(),
                                                            std::function<void(int)> onError = nullptr,
                                                            PropertyRefresh onPropertyRefresh = PropertyRefresh());

  // The pause before the operation (default: kv::delay).
  void setDelayForTesting(Delay delay) { delay_ = std::move(delay); }

 private:
  Delay delay_;
};

}  // namespace kv
