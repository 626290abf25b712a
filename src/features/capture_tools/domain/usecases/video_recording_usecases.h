#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/capture_tools/domain/entities/recorder_failure.h"
#include "features/capture_tools/domain/entities/recording_frame_counts.h"

namespace kv {

class CameraStreamingService;
class VideoRecordingRepository;

// Opens a recording of the camera's selected format at `outputPath` on the recorder plugin.
class StartVideoRecordingUseCase {
 public:
  StartVideoRecordingUseCase(std::shared_ptr<VideoRecordingRepository> repository,
                             std::shared_ptr<CameraStreamingService> streaming);
  QCoro::Task<Result<Unit>> call(CameraEntity camera, std::string outputPath) const;

 private:
  std::shared_ptr<VideoRecordingRepository> repository_;
  std::shared_ptr<CameraStreamingService> streaming_;
};

// Closes the plugin's recording; refuses when none runs. Gives the recording's frame counts when
// the plugin tells them.
class StopVideoRecordingUseCase {
 public:
  explicit StopVideoRecordingUseCase(std::shared_ptr<VideoRecordingRepository> repository);
  QCoro::Task<Result<std::optional<RecordingFrameCounts>>> call() const;

 private:
  std::shared_ptr<VideoRecordingRepository> repository_;
};

// Whether the plugin records, asked, or told when the plugin ends a recording by itself.
class GetVideoRecordingStatusUseCase {
 public:
  explicit GetVideoRecordingStatusUseCase(std::shared_ptr<VideoRecordingRepository> repository);
  QCoro::Task<Result<bool>> call() const;
  // `handler` is called on the UI thread for each recording that the plugin ends by itself (a
  // frame could not be written); it replaces the handler set before.
  void onRecordingFailed(std::function<void(RecorderFailure)> handler) const;

 private:
  std::shared_ptr<VideoRecordingRepository> repository_;
};

}  // namespace kv
