#pragma once

// The one recording of the process. Starting creates the file and returns; the recording's thread
// then opens the encoder (FFV1 takes long for that) while the first frames already wait in its
// queue. Frames are copied into that bounded queue (up to three seconds of frames within 256 MiB)
// and encoded on the recording's thread, so the caller's thread is held only for the copy. Each
// frame is stamped with its arrival time. An encoder that falls behind gets an even share of the
// frames: once its pace is known the queue holds no more than the encoder gets through in the time
// the queued frames span (a second at least, two and a half at most), and a frame beyond that, or
// beyond the queue's bytes or frames, is left out where the frames lie closest together; the frames
// kept follow each other at the encoder's pace. The dropped frames are counted and logged. A stop
// encodes every queued frame it has time for, evenly spread from the recording's first frame to its
// last, which are always kept. A frame that cannot be written (a full disk) ends the recording
// there: the file is closed with the frames written before. A file without a frame is removed.
#include <chrono>
#include <cstdint>
#include <functional>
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

// Counts of the current or last recording.
struct RecordingStats {
  int64_t framesReceived = 0;  // frames accepted by addFrame
  int64_t framesEncoded = 0;
  int64_t framesDropped = 0;            // left out because the encoder was behind
  int64_t framesSkipped = 0;            // could not be converted
  int64_t encodeMicros = 0;             // time spent converting and encoding
  int64_t firstFrameMicros = -1;        // arrival of the first frame, on the recorder's clock
  int64_t largestArrivalGapMicros = 0;  // the longest time between two frames received
};

// A recording that ended by itself (its encoder did not open, or a frame could not be written or
// encoded) or whose file was removed because it held no frame.
struct RecordingFailure {
  std::string outputPath;
  std::string message;    // "Cannot write <path>: No space left on device", ...
  bool fileKept = false;  // the file holds the frames written before; else it was removed
};

class RecordingSession;

class Recorder {
 public:
  // Microseconds of a monotonic clock.
  using Clock = int64_t (*)();

  static Recorder& instance();

  // Creates the file (it exists when this returns success) and starts the recording's thread,
  // which opens the encoder; frames are taken from here on.
  int32_t start(const std::string& outputPath, int width, int height, int fps);
  // Waits for an encoder still opening, encodes every queued frame, writes the trailer and closes
  // the file; a file without a frame is removed instead, and the failure listener told so. A
  // queue that the encoder could not get through in time is thinned evenly, its last frame kept.
  // `stats` (when given) gets the stopped recording's counts.
  int32_t stop(RecordingStats* stats = nullptr);
  bool isRecording();
  // Queues a copy of the frame with its arrival time, or leaves a frame out (counted) when the
  // encoder is behind; the call succeeds either way.
  int32_t addFrame(const uint8_t* data, int64_t byteCount, int width, int height, int32_t format);
  int32_t setEncoding(int32_t encoding);

  // Told of each recording that ends by itself, on the recording's thread, once its file is
  // closed and just before the recorder stops recording; and of each stopped recording whose file
  // was removed for want of a frame, before stop returns. It must not call the recorder.
  void setFailureListener(std::function<void(const RecordingFailure&)> listener);

  std::string lastEncoderName();
  RecordingStats lastStats();

  // Stops a recording still running as the process exits (its file is closed, nobody is told),
  // so that no thread of the recorder works on while the process ends.
  void stopForExit();

  // Tests and benchmarks. Queue limits for later recordings, from their start; either one set
  // leaves out the bound on the time to encode the queue (0: the defaults, kMaxQueuedSeconds of
  // frames, at least kMinQueuedFrames, within kMaxQueuedBytes, and no more than the encoder gets
  // through in the time the queued frames span, at least kSteadyDrainUs, at most kMaxDrainUs); the
  // arrival clock (null: the steady clock); a held encoder neither opens nor takes a frame until
  // released; the bytes a later recording's file may take before the disk seems full (0: no
  // limit); the time each frame of a later recording takes to encode (0: what it takes): the
  // encoder then waits out what the frame left of that time, and the recorder counts exactly that
  // time for each frame (its pace, a stop's time), however long the machine took, and nothing for
  // opening the encoder.
  void setQueueLimits(size_t maxBytes, size_t maxFrames);
  void setClock(Clock clock);
  void holdEncoder(bool held);
  void setFileByteLimit(int64_t maxBytes);
  void setEncodeDelay(int64_t delayUs);

  // Two seconds of 1080p YUY2 frames, the time FFV1 may take to open on a busy machine.
  static constexpr size_t kMaxQueuedBytes = size_t(256) << 20;
  static constexpr size_t kMaxQueuedSeconds = 3;
  static constexpr size_t kMinQueuedFrames = 4;
  static constexpr int64_t kSteadyDrainUs = 1'000'000;
  // Below the time a stop gives the queue, so that it is encoded whole.
  static constexpr int64_t kMaxDrainUs = 2'500'000;

 private:
  Recorder() = default;
  void endAfterFailure(RecordingSession* session, const RecordingFailure& failure);

  std::mutex mutex_;
  std::shared_ptr<RecordingSession> active_;
  std::shared_ptr<RecordingSession> last_;
  VideoCodec codec_ = VideoCodec::h264;
  size_t maxQueuedBytes_ = 0;
  size_t maxQueuedFrames_ = 0;
  Clock clock_ = nullptr;
  bool encoderHeld_ = false;
  int64_t maxFileBytes_ = 0;
  int64_t encodeDelayUs_ = 0;
  std::function<void(const RecordingFailure&)> failureListener_;
};

}  // namespace kv
