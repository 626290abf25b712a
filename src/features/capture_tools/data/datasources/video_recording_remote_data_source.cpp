/*
 * Wraps the recorder client so that its callers meet a single error type. A call can fail in two
 * ways, by an exception or by a returned error code, and both become a ServerException with a
 * prefix naming the operation. In the other direction, failures the recorder reports on its own
 * are converted to the domain's RecorderFailure before they reach the handler.
 */
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "video_record/video_record.h"

namespace kv {

VideoRecordingRemoteDataSource::VideoRecordingRemoteDataSource(std::shared_ptr<VideoRecord> client)
    : client_(client ? std::move(client) : std::make_shared<VideoRecord>()) {}

QCoro::Task<> VideoRecordingRemoteDataSource::startRecording(std::string outputPath, int width, int height, int fps) {
  // The local copy keeps the client alive across the co_await, even if this object is destroyed
  // meanwhile.
  auto client = client_;
  std::optional<VideoRecordError> result;
  try {
    result = co_await client->startRecording(std::move(outputPath), width, height, fps);
  } catch (...) {
    throw ServerException("Failed to start video recording: " + errorText(std::current_exception()));
  }
  // Checked outside the try block, as the catch-all would otherwise catch this exception and
  // prefix its message twice.
  if (*result != VideoRecordError::success) throw ServerException("Failed to start video recording: " + result->name());
}

QCoro::Task<std::optional<RecordingFrameCounts>> VideoRecordingRemoteDataSource::stopRecording() {
  auto client = client_;
  std::optional<VideoRecordStopResult> result;
  try {
    result = co_await client->stopRecording();
  } catch (...) {
    throw ServerException("Failed to stop video recording: " + errorText(std::current_exception()));
  }
  if (result->error != VideoRecordError::success) {
    throw ServerException("Failed to stop video recording: " + result->error.name());
  }
  std::optional<RecordingFrameCounts> frames;
  // Missing counts stay empty rather than becoming zeros, so "not told" differs from "nothing
  // dropped".
  if (result->frames) frames = RecordingFrameCounts{result->frames->received, result->frames->dropped};
  co_return frames;
}

QCoro::Task<bool> VideoRecordingRemoteDataSource::isRecording() {
  auto client = client_;
  try {
    co_return co_await client->isRecording();
  } catch (...) {
    throw ServerException("Failed to check recording status: " + errorText(std::current_exception()));
  }
}

void VideoRecordingRemoteDataSource::setRecordingFailedHandler(std::function<void(RecorderFailure)> handler) {
  // An empty handler wrapped in the lambda below would look set and throw when called, so it is
  // passed on as nullptr.
  if (!handler) {
    client_->setRecordingFailedHandler(nullptr);
    return;
  }
  client_->setRecordingFailedHandler([handler = std::move(handler)](VideoRecordFailure failure) {
    RecorderFailure ended;
    ended.message = std::move(failure.message);
    // The path is handed over only if the file was kept, so a set savedVideoPath means there is a
    // video to point to.
    if (failure.fileKept) ended.savedVideoPath = std::move(failure.outputPath);
    handler(std::move(ended));
  });
}

}  // namespace kv
