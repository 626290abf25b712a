#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "video_record/video_record_error.h"

namespace kv {

// A recording that the recorder ended by itself because a frame could not be written.
struct VideoRecordFailure {
  std::string outputPath;
  std::string message;    // "Cannot write <path>: No space left on device", ...
  bool fileKept = false;  // the file holds the frames written before; else it was removed
};

// The frames a stopped recording was given and those it left out because its encoder could not
// keep up.
struct VideoRecordFrameCounts {
  std::int64_t received = 0;
  std::int64_t dropped = 0;

  bool operator==(const VideoRecordFrameCounts&) const = default;
};

// The recorder's answer to a stop: its result and, from a recorder that counts them, the frames
// of the recording it stopped.
struct VideoRecordStopResult {
  VideoRecordError error = VideoRecordError::generalError;
  std::optional<VideoRecordFrameCounts> frames = std::nullopt;
};

// The channel side of the video recorder plugin.
class VideoRecordPlatform {
 public:
  using RecordingFailedHandler = std::function<void(VideoRecordFailure)>;

  virtual ~VideoRecordPlatform() = default;

  virtual QCoro::Task<VideoRecordError> startRecording(std::string outputPath, int width, int height, int fps) = 0;
  virtual QCoro::Task<VideoRecordStopResult> stopRecording() = 0;
  virtual QCoro::Task<bool> isRecording() = 0;
  // Called on the UI thread for each recording the recorder ends by itself; replaces the handler
  // set before. A platform that cannot tell (the default) never calls it.
  virtual void setRecordingFailedHandler(RecordingFailedHandler handler) { static_cast<void>(handler); }

  // The process-wide implementation (MethodChannelVideoRecord unless replaced).
  static std::shared_ptr<VideoRecordPlatform> instance();
  static void setInstance(std::shared_ptr<VideoRecordPlatform> platform);
};

}  // namespace kv
