/*
 * Stands between the recording use cases and the data source, so that callers get a Result instead
 * of an exception. Bad start arguments come back as CameraFailure without touching the recorder,
 * and errors raised by the data source come back as ServerFailure. The three coroutines follow the
 * same pattern: copy the data source pointer, await the call, translate what was thrown.
 */
#include "features/capture_tools/data/repositories/video_recording_repository_impl.h"

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"

namespace kv {

VideoRecordingRepositoryImpl::VideoRecordingRepositoryImpl(std::shared_ptr<VideoRecordingRemoteDataSource> dataSource)
    : dataSource_(std::move(dataSource)) {}

QCoro::Task<Result<Unit>> VideoRecordingRepositoryImpl::startRecording(std::string outputPath, int width, int height,
                                                                       int fps) {
  // The checks run in order and the first one that fails decides the message: an empty path is
  // reported even if the size is wrong too.
  if (outputPath.empty()) co_return failure<Unit>(CameraFailure("Output path cannot be empty"));
  // Zero is refused as well as negative values: 1920x0 gives "Invalid video dimensions: 1920x0".
  if (width <= 0 || height <= 0) {
    co_return failure<Unit>(
        CameraFailure("Invalid video dimensions: " + std::to_string(width) + "x" + std::to_string(height)));
  }
  if (fps <= 0) co_return failure<Unit>(CameraFailure("Invalid framerate: " + std::to_string(fps)));
  // Holds the data source for the whole await, in case this repository is destroyed before the
  // recorder answers.
  auto dataSource = dataSource_;
  try {
    co_await dataSource->startRecording(std::move(outputPath), width, height, fps);
    co_return success();
  } catch (const ServerException& e) {
    // The message already says which operation failed, so it is passed on unchanged; only other
    // exceptions get a prefix below.
    co_return failure<Unit>(ServerFailure(e.message()));
  } catch (...) {
    co_return failure<Unit>(
        ServerFailure("Unexpected error starting video recording: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<std::optional<RecordingFrameCounts>>> VideoRecordingRepositoryImpl::stopRecording() {
  using Stopped = std::optional<RecordingFrameCounts>;
  auto dataSource = dataSource_;
  try {
    Stopped frames = co_await dataSource->stopRecording();
    co_return success(std::move(frames));
  } catch (const ServerException& e) {
    co_return failure<Stopped>(ServerFailure(e.message()));
  } catch (...) {
    co_return failure<Stopped>(
        ServerFailure("Unexpected error stopping video recording: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<bool>> VideoRecordingRepositoryImpl::isRecording() {
  auto dataSource = dataSource_;
  try {
    const bool recording = co_await dataSource->isRecording();
    co_return success(recording);
  } catch (const ServerException& e) {
    co_return failure<bool>(ServerFailure(e.message()));
  } catch (...) {
    co_return failure<bool>(
        ServerFailure("Unexpected error checking recording status: " + errorText(std::current_exception())));
  }
}

void VideoRecordingRepositoryImpl::setRecordingFailedHandler(std::function<void(RecorderFailure)> handler) {
  // Passed straight through, so a new handler replaces the earlier one, and an empty handler
  // clears it.
  dataSource_->setRecordingFailedHandler(std::move(handler));
}

}  // namespace kv
