/*
 * Declares the recording repository that works on top of a shared data source.
 */
#pragma once

#include <memory>

#include "features/capture_tools/domain/repositories/video_recording_repository.h"

namespace kv {

class VideoRecordingRemoteDataSource;

// Checks the start arguments and turns the data source's exceptions into failures.
class VideoRecordingRepositoryImpl : public VideoRecordingRepository {
 public:
  // The data source must not be null, since the methods use it without a check.
  explicit VideoRecordingRepositoryImpl(std::shared_ptr<VideoRecordingRemoteDataSource> dataSource);

  QCoro::Task<Result<Unit>> startRecording(std::string outputPath, int width, int height, int fps) override;
  QCoro::Task<Result<std::optional<RecordingFrameCounts>>> stopRecording() override;
  QCoro::Task<Result<bool>> isRecording() override;
  void setRecordingFailedHandler(std::function<void(RecorderFailure)> handler) override;

 private:
  // Shared, so that a running coroutine can hold its own reference.
  std::shared_ptr<VideoRecordingRemoteDataSource> dataSource_;
};

}  // namespace kv
