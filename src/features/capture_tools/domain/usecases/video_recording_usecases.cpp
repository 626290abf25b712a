/*
 * Puts checks in front of the recorder repository's start and stop calls and turns exceptions from
 * the recording coroutines into failures. Starting checks the camera, its stream and its selected
 * format, then asks the repository whether a recording runs, and only then passes on the path,
 * size and frame rate. Stopping asks the same question and needs the opposite answer.
 */
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"

#include "core/platform/text_forms.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/capture_tools/domain/repositories/video_recording_repository.h"

namespace kv {

StartVideoRecordingUseCase::StartVideoRecordingUseCase(std::shared_ptr<VideoRecordingRepository> repository,
                                                       std::shared_ptr<CameraStreamingService> streaming)
    : repository_(std::move(repository)), streaming_(std::move(streaming)) {}

QCoro::Task<Result<Unit>> StartVideoRecordingUseCase::call(CameraEntity camera, std::string outputPath) const {
  // These copies live in the coroutine frame and keep both objects alive across the awaits, even
  // if this use case is destroyed meanwhile.
  auto repository = repository_;
  auto streaming = streaming_;
  const std::string devicePath = camera.devicePath();
  try {
    if (!camera.isInitialized() || !camera.isOpen()) {
      co_return failure<Unit>(CameraFailure("Camera " + devicePath + " is not ready for recording"));
    }
    if (!streaming->isStreaming(devicePath)) {
      co_return failure<Unit>(CameraFailure("Camera " + devicePath + " is not streaming"));
    }
    const auto& index = camera.selectedFormatIndex();
    // The index is optional and signed, so an unset, negative or too large value is refused before
    // the cast to size_t. With 3 formats, 0 to 2 pass and 3 fails; an empty list refuses every
    // index.
    if (!index || *index < 0 || *index >= static_cast<int>(camera.formatList().size())) {
      co_return failure<Unit>(CameraFailure("No valid camera format selected for recording"));
    }
    const CameraFormatEntity format = camera.formatList()[static_cast<size_t>(*index)];
    if (format.width() < 1 || format.height() < 1) {
      co_return failure<Unit>(CameraFailure("Invalid video dimensions: " + std::to_string(format.width()) + "x" +
                                            std::to_string(format.height())));
    }
    if (format.framerate() <= 0) {
      co_return failure<Unit>(CameraFailure("Invalid video framerate: " + std::to_string(format.framerate())));
    }
    // Asked after the local checks, so an unusable camera is refused without a query. A failed
    // query is passed on unchanged instead of being read as "not recording".
    Result<bool> recording = co_await repository->isRecording();
    if (recording.isLeft()) co_return failure<Unit>(recording.leftValue());
    if (recording.rightValue()) co_return failure<Unit>(CameraFailure("Video recording is already in progress"));
    co_return co_await repository->startRecording(std::move(outputPath), format.width(), format.height(),
                                                  format.framerate());
  } catch (...) {
    co_return failure<Unit>(CameraFailure("Failed to start video recording: " + errorText(std::current_exception())));
  }
}

StopVideoRecordingUseCase::StopVideoRecordingUseCase(std::shared_ptr<VideoRecordingRepository> repository)
    : repository_(std::move(repository)) {}

QCoro::Task<Result<std::optional<RecordingFrameCounts>>> StopVideoRecordingUseCase::call() const {
  using Stopped = std::optional<RecordingFrameCounts>;
  auto repository = repository_;
  try {
    Result<bool> recording = co_await repository->isRecording();
    if (recording.isLeft()) co_return failure<Stopped>(recording.leftValue());
    // Stopping while idle is a failure, which keeps it apart from a successful stop that has no
    // frame counts and returns an empty optional.
    if (!recording.rightValue()) {
      co_return failure<Stopped>(CameraFailure("No video recording is currently in progress"));
    }
    co_return co_await repository->stopRecording();
  } catch (...) {
    co_return failure<Stopped>(CameraFailure("Failed to stop video recording: " + errorText(std::current_exception())));
  }
}

GetVideoRecordingStatusUseCase::GetVideoRecordingStatusUseCase(std::shared_ptr<VideoRecordingRepository> repository)
    : repository_(std::move(repository)) {}

QCoro::Task<Result<bool>> GetVideoRecordingStatusUseCase::call() const {
  auto repository = repository_;
  try {
    // Awaiting inside the try lets an exception raised in the repository's task reach the catch
    // below and become a failure.
    co_return co_await repository->isRecording();
  } catch (...) {
    co_return failure<bool>(
        CameraFailure("Failed to get video recording status: " + errorText(std::current_exception())));
  }
}

// This object keeps nothing: the handler moves on to the repository, which other use cases may
// share.
void GetVideoRecordingStatusUseCase::onRecordingFailed(std::function<void(RecorderFailure)> handler) const {
  repository_->setRecordingFailedHandler(std::move(handler));
}

}  // namespace kv
