#pragma once

// The one recording of the process. Frames are copied into a bounded queue and encoded on a
// thread of the recording, so the caller's thread is held only for the copy.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "video_encoder.h"

namespace kv {

// Result codes shared with the application.
enum RecordStatus : int32_t {
  kRecordSuccess = 0,
  kRecordAlreadyRecording = -1,
  kRecordNotRecording = -2,
  kRecordGeneralError = -3,
  kRecordInvalidArguments = -4,
  kRecordInitializationFailed = -5,
};

class RecordingSession;

class Recorder {
 public:
  static Recorder& instance();

  // Opens the file (it exists when this returns success) and starts the encoder thread.
  int32_t start(const std::string& outputPath, int width, int height, int fps);
  // Encodes every queued frame, writes the trailer and closes the file.
  int32_t stop();
  bool isRecording();
  // Queues a copy of the frame. When the queue is full it waits up to the queue time-out for room
  // and otherwise refuses the frame with a general error, so no frame disappears unreported.
  int32_t addFrame(const uint8_t* data, int64_t byteCount, int width, int height, int32_t format);
  int32_t setEncoding(int32_t encoding);

  std::string lastEncoderName();
  // Queue limits; for tests and benchmarks.
  void setQueueLimits(size_t maxBytes, std::chrono::milliseconds waitForRoom);

 private:
  Recorder() = default;
  std::mutex mutex_;
  std::shared_ptr<RecordingSession> active_;
  VideoCodec codec_ = VideoCodec::h264;
  std::string lastEncoderName_;
  size_t maxQueuedBytes_ = size_t(256) << 20;
  std::chrono::milliseconds waitForRoom_{1000};
};

}  // namespace kv
