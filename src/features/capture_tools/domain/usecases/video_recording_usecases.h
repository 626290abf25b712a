#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <string>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"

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

// Closes the plugin's recording; refuses when none runs.
class StopVideoRecordingUseCase {
 public:
  explicit StopVideoRecordingUseCase(std::shared_ptr<VideoRecordingRepository> repository);
  QCoro::Task<Result<Unit>> call() const;

 private:
  std::shared_ptr<VideoRecordingRepository> repository_;
};

// Whether the plugin records.
class GetVideoRecordingStatusUseCase {
 public:
  explicit GetVideoRecordingStatusUseCase(std::shared_ptr<VideoRecordingRepository> repository);
  QCoro::Task<Result<bool>> call() const;

 private:
  std::shared_ptr<VideoRecordingRepository> repository_;
};

}  // namespace kv
