#include "recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

#include "frame_format.h"
#include "jpeg_codec.h"
#include "kv_error_text.h"

namespace kv {

namespace {

void logLine(const std::string& text) { std::fprintf(stderr, "[video_record] %s\n", text.c_str()); }

bool isDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// An absolute path of a new file in an existing folder.
bool acceptableOutputPath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.back() == '/') return false;
  if (path.find('\0') != std::string::npos) return false;
  std::string folder = path.substr(0, path.find_last_of('/'));
  return isDirectory(folder.empty() ? "/" : folder);
}

constexpr const char* kNoFrameMessage = "No frame was recorded; nothing was saved";

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What a recording's encoder is opened with: the new, empty file and the stream it holds.
struct EncoderRequest {
  int fd = -1;
  std::string path;
  int width = 0, height = 0, fps = 0;
  VideoCodec codec = VideoCodec::h264;
  int64_t maxFileBytes = 0;
};

// One recording: its thread opens the encoder (frames arriving meanwhile wait in the queue) and
// then encodes the queued frames in order. An encoder slower than the camera gets an even share of
// the frames rather than all of them and then a hole: once its pace is known, the queue holds no
// more frames than the encoder gets through in the time they span (and never more than
// kMaxDrainUs of work), so frames are left out where they lie closest together, and the frames
// kept follow each other at the encoder's pace. A queue at its bound of bytes or frames gives way
// in the same manner.
class RecordingSession {
 public:
  // The queue's bounds: bytes and frames, and (0: none) the time it may take the encoder to get
  // through the queue: up to the queue's span, or `steadyDrainUs` when that is longer, but never
  // more than `maxDrainUs`.
  struct Limits {
    size_t maxBytes = 0;
    size_t maxFrames = 0;
    int64_t steadyDrainUs = 0;
    int64_t maxDrainUs = 0;
  };
  // A stop gives the encoding of its queue this long from when the encoder is ready (what is left
  // of an open does not count), and no longer than kCloseLimitUs from the stop on, within the
  // application's five seconds for a stop at its exit; the recording's first and last frames are
  // kept even beyond it.
  static constexpr int64_t kDrainLimitUs = 3'000'000;
  static constexpr int64_t kCloseLimitUs = 4'000'000;
  // Frame copies kept for reuse, with the queue, within this many bytes.
  static constexpr size_t kReusedBytes = Recorder::kMaxQueuedBytes;
  // The encoder's pace: the mean time of its last kPaceFrames frames, the slowest left out, once
  // it has encoded kPaceKnownFrames (its first frames may take longer than the others).
  static constexpr size_t kPaceFrames = 16;
  static constexpr size_t kPaceKnownFrames = 4;
  // A stop plans the encoding of its queue at this share of the encoder's pace (of its slowest
  // frame while the pace is not known yet), so that an encoder that slows down meanwhile still
  // ends in time.
  static constexpr int64_t kClosingPacePercent = 120;

  // How a stop ended: the status for the caller and, when the file was given up because it held
  // no frame, what the application is told.
  struct Ending {
    int32_t status = kRecordSuccess;
    std::optional<RecordingFailure> failure;
  };

  // Called on the session's thread when the recording ended by itself (the encoder did not open,
  // or a frame could not be written) and the file is closed or removed.
  using FailureHandler = std::function<void(RecordingSession*, const RecordingFailure&)>;

  RecordingSession(EncoderRequest request, Limits limits, Recorder::Clock clock, bool held, int64_t encodeDelayUs,
                   FailureHandler onFailure)
      : request_(std::move(request)),
        outputPath_(request_.path),
        fps_(request_.fps),
        periodUs_(int64_t(1e6 / request_.fps)),
        limits_(limits),
        clock_(clock),
        encodeDelayUs_(encodeDelayUs),
        onFailure_(std::move(onFailure)),
        held_(held) {
    worker_ = std::thread([this] { run(); });
  }

  ~RecordingSession() {
    if (worker_.joinable()) finish();
  }

  int32_t push(const uint8_t* data, size_t size, int width, int height, int32_t format) {
    const int64_t arrivedUs = clock_();
    const size_t reserved = size + VideoEncoder::kInputPadding;
    std::unique_lock lock(mutex_);
    if (closing_ || failed_) return kRecordNotRecording;
    ++stats_.framesReceived;
    if (lastArrivalUs_) {
      stats_.largestArrivalGapMicros = std::max(stats_.largestArrivalGapMicros, arrivedUs - *lastArrivalUs_);
    }
    lastArrivalUs_ = arrivedUs;
    // A frame always fits an empty queue, whatever its size.
    if (pending() > 0 && !makeRoom(arrivedUs, reserved)) {
      ++stats_.framesDropped;
      std::string report = dropReport();
      lock.unlock();
      if (!report.empty()) logLine(report);
      return kRecordSuccess;
    }
    const int64_t pts = presentationTime(arrivedUs);
    Buffer buffer = takeBuffer(reserved);
    queuedBytes_ += reserved;
    ++copying_;
    lock.unlock();
    std::memcpy(buffer.bytes.get(), data, size);
    std::memset(buffer.bytes.get() + size, 0, VideoEncoder::kInputPadding);
    lock.lock();
    --copying_;
    if (failed_) {
      queuedBytes_ -= reserved;
      ++stats_.framesDropped;
      workReady_.notify_one();
      return kRecordNotRecording;
    }
    queue_.push_back({std::move(buffer), size, reserved, width, height, format, pts, arrivedUs});
    workReady_.notify_one();
    return kRecordSuccess;
  }

  // Encodes what is queued (a held encoder is let go, one still opening is waited for), then
  // closes the file. A queue that would take longer than the stop's time is thinned evenly as it
  // is encoded, so that the file is closed in time and still holds the recording's first and
  // last frames. A file that holds no frame is removed.
  Ending finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      closingSinceUs_ = workNow();
    }
    workReady_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (closingLeftOut_ > 0) {
      logLine("closing: " + std::to_string(closingLeftOut_) + " queued frames left out to close the file in time");
    }
    Ending ending;
    // The recording ended by itself: its thread closed the file and said why.
    if (failed_) {
      ending.status = kRecordGeneralError;
      return ending;
    }
    bool closed = true;
    bool fileRemoved = true;
    if (encoder_) {
      std::string error;
      closed = encoder_->finish(&error);
      if (!closed) logLine("closing the file failed: " + error);
      fileRemoved = encoder_->fileRemoved();
    }
    releaseMemory();
    const RecordingStats counts = stats();
    if (counts.framesDropped > 0) {
      logLine(std::to_string(counts.framesDropped) + " of " + std::to_string(counts.framesReceived) +
              " frames dropped: the encoder fell behind");
    }
    if (counts.framesSkipped > 0) logLine(std::to_string(counts.framesSkipped) + " frames could not be converted");
    if (fileRemoved) {
      logLine(outputPath_ + " held no frame and was removed");
      RecordingFailure failure;
      failure.outputPath = outputPath_;
      failure.message = kNoFrameMessage;
      ending.failure = failure;
    }
    ending.status = closed ? kRecordSuccess : kRecordGeneralError;
    return ending;
  }

  std::string encoderName() {
    std::lock_guard lock(mutex_);
    return encoderName_;
  }

  void hold(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    workReady_.notify_all();
  }

  RecordingStats stats() {
    std::lock_guard lock(mutex_);
    return stats_;
  }

 private:
  // Frame copies are reused: a fresh buffer costs a page fault per page, more than the copy.
  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
  };
  struct Frame {
    Buffer bytes;
    size_t size;
    size_t reserved;
    int width, height;
    int32_t format;
    int64_t pts;
    int64_t arrivedUs;
  };

  static constexpr int64_t kDropReportIntervalUs = 5'000'000;

  // Frames queued or being copied in. The caller holds the lock (as for every helper below).
  size_t pending() const { return queue_.size() + size_t(copying_); }

  // The encoder's recent time for a frame; 0 until it has encoded kPaceKnownFrames.
  int64_t paceUs() const {
    if (recentEncodeUs_.size() < kPaceKnownFrames) return 0;
    int64_t total = 0, slowest = 0;
    for (int64_t us : recentEncodeUs_) {
      total += us;
      slowest = std::max(slowest, us);
    }
    return (total - slowest) / int64_t(recentEncodeUs_.size() - 1);
  }

  bool exceedsMemory(size_t reserved) const {
    return pending() + 1 > limits_.maxFrames || queuedBytes_ + reserved > limits_.maxBytes;
  }
  // Whether the queue with a frame arriving at `arrivedUs` would take the encoder longer than the
  // time it spans (from the frame the encoder took last), or the steady time when that is longer.
  bool exceedsDrain(int64_t arrivedUs) const {
    const int64_t pace = paceUs();
    if (limits_.maxDrainUs <= 0 || pace <= 0) return false;
    const std::optional<int64_t> since = lastTakenUs_     ? lastTakenUs_
                                         : queue_.empty() ? std::nullopt
                                                          : std::optional<int64_t>(queue_.front().arrivedUs);
    const int64_t spanUs = since ? arrivedUs - *since : 0;
    const int64_t allowedUs = std::min(limits_.maxDrainUs, std::max(limits_.steadyDrainUs, spanUs));
    return int64_t(pending() + 1) * pace > allowedUs;
  }

  // Room for a frame arriving at `arrivedUs`: while the queue would be beyond its bounds, the frame
  // whose neighbours lie closest together gives way; false when that is the arriving frame (it is
  // then left out without being copied).
  bool makeRoom(int64_t arrivedUs, size_t reserved) {
    // A frame beyond the queue's bytes by itself fits only an empty queue: the queued ones stay.
    if (reserved > limits_.maxBytes) return false;
    while (exceedsMemory(reserved) || exceedsDrain(arrivedUs)) {
      const std::optional<size_t> queued = closestQueuedFrame(arrivedUs);
      // Leaving out the arriving frame leaves a gap from the newest queued one to the next arrival.
      const int64_t arrivingGapUs = queue_.empty() ? 0 : arrivedUs + periodUs_ - queue_.back().arrivedUs;
      if (!queued || arrivingGapUs <= gapWithout(*queued, arrivedUs)) return false;
      leaveOut(*queued);
    }
    return true;
  }

  // The gap that leaving out queued frame `i` would leave, with a frame arriving at `arrivedUs`
  // after the last; none for the recording's first frame, which stays.
  std::optional<int64_t> gapOf(size_t i, std::optional<int64_t> arrivedUs) const {
    const std::optional<int64_t> before = i > 0 ? std::optional<int64_t>(queue_[i - 1].arrivedUs) : lastTakenUs_;
    const std::optional<int64_t> after =
        i + 1 < queue_.size() ? std::optional<int64_t>(queue_[i + 1].arrivedUs) : arrivedUs;
    if (!before || !after) return std::nullopt;
    return *after - *before;
  }
  int64_t gapWithout(size_t i, int64_t arrivedUs) const { return gapOf(i, arrivedUs).value_or(INT64_MAX); }

  // The queued frame whose neighbours lie closest together (the newest of equals), with a frame
  // arriving at `arrivedUs` after the last, or (none) with the last frame staying.
  std::optional<size_t> closestQueuedFrame(std::optional<int64_t> arrivedUs) const {
    std::optional<size_t> chosen;
    int64_t narrowest = 0;
    for (size_t i = 0; i < queue_.size(); ++i) {
      const std::optional<int64_t> gap = gapOf(i, arrivedUs);
      if (gap && (!chosen || *gap <= narrowest)) {
        chosen = i;
        narrowest = *gap;
      }
    }
    return chosen;
  }

  void leaveOut(size_t i) {
    auto it = queue_.begin() + std::ptrdiff_t(i);
    queuedBytes_ -= it->reserved;
    giveBack(std::move(it->bytes));
    queue_.erase(it);
    ++stats_.framesDropped;
  }

  // The clock of the recorder's own work (the encoder's pace, a stop's time): the steady clock,
  // or with an encode time set (tests), one that only the encodes move on, by that time each.
  int64_t workNow() const { return encodeDelayUs_ > 0 ? simulatedWorkUs_ : steadyMicros(); }

  // The time a stop plans each frame with: the encoder's pace, or its slowest frame yet while the
  // pace is not known, with room to spare; 0 before its first frame.
  int64_t closingPaceUs() const {
    int64_t pace = paceUs();
    if (pace <= 0) {
      for (int64_t us : recentEncodeUs_) pace = std::max(pace, us);
    }
    return pace * kClosingPacePercent / 100;
  }

  // While closing, before the encoder takes a frame: when the queue would not be encoded within
  // the stop's time, the frames before the one that shares what is left evenly are left out, so
  // that the frames kept run at even steps from the frame taken last to the last one, which is
  // kept. The recording's first frame is always taken; before its time is known, nothing more is
  // planned.
  void leaveOutWhileClosing() {
    if (!lastTakenUs_ || queue_.size() < 2) return;
    const int64_t deadlineUs =
        std::min(std::max(closingSinceUs_, readyUs_) + kDrainLimitUs, closingSinceUs_ + kCloseLimitUs);
    const int64_t leftUs = deadlineUs - workNow();
    const int64_t pace = closingPaceUs();
    const size_t fitting = pace > 0 && leftUs > 0 ? size_t(std::max<int64_t>(1, leftUs / pace)) : 1;
    if (fitting >= queue_.size()) return;
    // The queued frame that lies nearest to the first of `fitting` even steps to the last frame.
    const int64_t stepUs = (queue_.back().arrivedUs - *lastTakenUs_) / int64_t(fitting);
    const int64_t targetUs = *lastTakenUs_ + stepUs;
    size_t chosen = queue_.size() - 1;
    if (fitting > 1) {
      chosen = 0;
      for (size_t i = 1; i + 1 < queue_.size(); ++i) {
        if (std::llabs(queue_[i].arrivedUs - targetUs) < std::llabs(queue_[chosen].arrivedUs - targetUs)) chosen = i;
      }
    }
    closingLeftOut_ += int64_t(chosen);
    for (size_t i = 0; i < chosen; ++i) leaveOut(0);
  }

  // The frame's slot in the file's time base (1 / fps) from its arrival, counted from the first
  // frame; always after the previous frame's. Late or dropped frames leave gaps, so the file
  // lasts as long as the recording did.
  int64_t presentationTime(int64_t arrivedUs) {
    if (!firstArrivalUs_) {
      firstArrivalUs_ = arrivedUs;
      stats_.firstFrameMicros = arrivedUs;
    }
    const double elapsedUs = double(arrivedUs - *firstArrivalUs_);
    int64_t slot = std::llround(elapsedUs * fps_ / 1e6);
    if (slot <= lastPts_) slot = lastPts_ + 1;
    lastPts_ = slot;
    return slot;
  }

  // Lets go of the encoder (FFV1's output buffer alone is about 300 MB at 1080p) and the frame
  // copies once the file is closed, rather than when the next recording starts.
  void releaseMemory() {
    encoder_.reset();
    std::vector<Buffer> pool;
    {
      std::lock_guard lock(mutex_);
      pool.swap(pool_);
      pooledBytes_ = 0;
    }
  }

  // A line about dropped frames at most every few seconds; empty when none is due.
  std::string dropReport() {
    const int64_t now = steadyMicros();
    if (lastDropReportUs_ && now - *lastDropReportUs_ < kDropReportIntervalUs) return {};
    lastDropReportUs_ = now;
    return "the encoder is behind; frames dropped so far: " + std::to_string(stats_.framesDropped);
  }

  Buffer takeBuffer(size_t size) {
    for (auto it = pool_.begin(); it != pool_.end(); ++it) {
      if (it->capacity >= size) {
        Buffer buffer = std::move(*it);
        pool_.erase(it);
        pooledBytes_ -= buffer.capacity;
        return buffer;
      }
    }
    return Buffer{std::unique_ptr<uint8_t[]>(new uint8_t[size]), size};
  }

  // Keeps a used buffer while the pool and the queue together stay within kReusedBytes.
  void giveBack(Buffer buffer) {
    if (pooledBytes_ + queuedBytes_ + buffer.capacity > kReusedBytes) return;
    pooledBytes_ += buffer.capacity;
    pool_.push_back(std::move(buffer));
  }

  // Opens the encoder, then encodes frame after frame until the recording closes or fails.
  void run() {
    if (!openEncoder()) return;
    while (true) {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] { return (!queue_.empty() && (!held_ || closing_)) || (closing_ && copying_ == 0); });
      if (queue_.empty()) return;
      if (closing_) leaveOutWhileClosing();
      Frame frame = std::move(queue_.front());
      queue_.pop_front();
      lastTakenUs_ = frame.arrivedUs;
      lock.unlock();

      std::string error;
      const auto began = std::chrono::steady_clock::now();
      auto outcome = encoder_->encode(frame.bytes.bytes.get(), frame.size, frame.width, frame.height, frame.format,
                                      frame.pts, &error);
      int64_t spent =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
      // An encoder of a given pace (tests): the frame takes that long, and counts as that long.
      if (encodeDelayUs_ > 0) {
        std::this_thread::sleep_until(began + std::chrono::microseconds(encodeDelayUs_));
        spent = encodeDelayUs_;
      }
      lock.lock();
      if (encodeDelayUs_ > 0) simulatedWorkUs_ += spent;
      queuedBytes_ -= frame.reserved;
      stats_.encodeMicros += spent;
      if (outcome == VideoEncoder::Outcome::encoded) {
        ++stats_.framesEncoded;
        if (recentEncodeUs_.size() == kPaceFrames) recentEncodeUs_.pop_front();
        recentEncodeUs_.push_back(std::max<int64_t>(1, spent));
      }
      if (outcome == VideoEncoder::Outcome::badFrame) ++stats_.framesSkipped;
      giveBack(std::move(frame.bytes));
      if (outcome == VideoEncoder::Outcome::failed) {
        endAfterFailure(lock, error);
        return;
      }
    }
  }

  // False when there is no encoder: none was needed (the recording was stopped before any frame
  // came; its file is removed), or it did not open and the recording has ended. A held encoder
  // opens once released.
  bool openEncoder() {
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] { return !held_ || closing_; });
      if (closing_ && queue_.empty() && copying_ == 0) {
        ::close(request_.fd);
        ::unlink(outputPath_.c_str());
        return false;
      }
    }
    std::string error;
    std::unique_ptr<VideoEncoder> encoder =
        VideoEncoder::open(request_.fd, request_.path, request_.width, request_.height, request_.fps, request_.codec,
                           request_.maxFileBytes, &error);
    std::unique_lock lock(mutex_);
    if (!encoder) {
      failed_ = true;
      dropQueuedFrames();
      lock.unlock();
      logLine("cannot start recording: " + error);
      RecordingFailure failure;
      failure.outputPath = outputPath_;
      failure.message = "Cannot start the recording: " + error;
      if (onFailure_) onFailure_(this, failure);
      return false;
    }
    encoder_ = std::move(encoder);
    encoderName_ = encoder_->encoderName();
    readyUs_ = workNow();
    lock.unlock();
    if (request_.codec == VideoCodec::h264 && encoderName_ == "ffv1") logLine("no H.264 encoder available; using FFV1");
    return true;
  }

  // Drops and counts every queued frame; the caller holds the lock.
  void dropQueuedFrames() {
    stats_.framesDropped += int64_t(queue_.size());
    for (Frame& left : queue_) queuedBytes_ -= left.reserved;
    queue_.clear();
  }

  // The first frame that could not be written ends the recording: no frame is taken any more,
  // those queued are dropped and the file is closed with the frames written before.
  void endAfterFailure(std::unique_lock<std::mutex>& lock, const std::string& error) {
    failed_ = true;
    dropQueuedFrames();
    lock.unlock();
    logLine("recording failed: " + error);
    std::string why;
    if (!encoder_->finish(&why)) logLine("closing the file failed: " + why);
    RecordingFailure failure;
    failure.outputPath = outputPath_;
    failure.message = error;
    failure.fileKept = !encoder_->fileRemoved();
    releaseMemory();
    logLine(failure.fileKept ? "the frames written before are kept in " + outputPath_
                             : outputPath_ + " held no frame and was removed");
    if (onFailure_) onFailure_(this, failure);
  }

  const EncoderRequest request_;
  std::unique_ptr<VideoEncoder> encoder_;  // the session's thread's, from when it has opened
  std::string encoderName_;
  const std::string outputPath_;
  const int fps_;
  const int64_t periodUs_;
  const Limits limits_;
  const Recorder::Clock clock_;
  const int64_t encodeDelayUs_;
  const FailureHandler onFailure_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::deque<Frame> queue_;
  std::vector<Buffer> pool_;
  size_t pooledBytes_ = 0;
  size_t queuedBytes_ = 0;
  int copying_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  bool held_ = false;
  int64_t closingSinceUs_ = 0;  // on the work clock, as the two below
  int64_t readyUs_ = 0;         // when the encoder had opened
  int64_t simulatedWorkUs_ = 0;
  int64_t closingLeftOut_ = 0;
  std::optional<int64_t> firstArrivalUs_;
  std::optional<int64_t> lastArrivalUs_;
  std::optional<int64_t> lastTakenUs_;  // arrival of the frame the encoder took last
  std::deque<int64_t> recentEncodeUs_;  // times to convert and encode the last frames
  int64_t lastPts_ = -1;
  std::optional<int64_t> lastDropReportUs_;
  RecordingStats stats_;
  std::thread worker_;
};

static_assert(Recorder::kMaxDrainUs * RecordingSession::kClosingPacePercent / 100 <= RecordingSession::kDrainLimitUs,
              "a stop encodes the whole queue in time");
static_assert(RecordingSession::kDrainLimitUs <= RecordingSession::kCloseLimitUs, "the stop's share fits its limit");

namespace {

// Run by exit() before the libraries are unloaded (and before LeakSanitizer's check, which cannot
// stop a thread that is just ending): a recording left running ends here with its thread.
struct RecordingExitGate {
  ~RecordingExitGate() { Recorder::instance().stopForExit(); }
} recordingExitGate;

}  // namespace

Recorder& Recorder::instance() {
  static auto* recorder = new Recorder();
  return *recorder;
}

int32_t Recorder::start(const std::string& outputPath, int width, int height, int fps) {
  std::lock_guard lock(mutex_);
  if (active_) return kRecordAlreadyRecording;
  if (!acceptableOutputPath(outputPath) || !media::validDimensions(width, height) || fps < 1 || fps > 1000) {
    return kRecordInvalidArguments;
  }
  // An existing file is never overwritten.
  if (exists(outputPath)) {
    logLine("refusing to overwrite " + outputPath);
    return kRecordInitializationFailed;
  }
  std::string error;
  if (!VideoEncoder::mayOpen(&error)) {
    logLine("cannot start recording: " + error);
    return kRecordInitializationFailed;
  }
  const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    logLine("cannot start recording: cannot open " + outputPath + ": " + kvnative::systemErrorText(errno));
    return kRecordInitializationFailed;
  }
  EncoderRequest request;
  request.fd = fd;
  request.path = outputPath;
  request.width = width;
  request.height = height;
  request.fps = fps;
  request.codec = codec_;
  request.maxFileBytes = maxFileBytes_;
  RecordingSession::Limits limits;
  // Limits set by hand hold alone: the queue's time to encode is then not bounded.
  limits.maxBytes = maxQueuedBytes_ ? maxQueuedBytes_ : kMaxQueuedBytes;
  limits.maxFrames =
      maxQueuedFrames_ ? maxQueuedFrames_ : std::max<size_t>(kMinQueuedFrames, size_t(fps) * kMaxQueuedSeconds);
  if (!maxQueuedBytes_ && !maxQueuedFrames_) {
    limits.steadyDrainUs = kSteadyDrainUs;
    limits.maxDrainUs = kMaxDrainUs;
  }
  active_ = std::make_shared<RecordingSession>(
      std::move(request), limits, clock_ ? clock_ : steadyMicros, encoderHeld_, encodeDelayUs_,
      [this](RecordingSession* session, const RecordingFailure& failure) { endAfterFailure(session, failure); });
  last_ = active_;
  return kRecordSuccess;
}

// The listener is told under the lock, before the recording ends: whoever then finds that the
// recorder no longer records asks after the failure was sent.
void Recorder::endAfterFailure(RecordingSession* session, const RecordingFailure& failure) {
  std::lock_guard lock(mutex_);
  if (failureListener_) failureListener_(failure);
  if (active_.get() == session) active_.reset();
}

void Recorder::setFailureListener(std::function<void(const RecordingFailure&)> listener) {
  std::lock_guard lock(mutex_);
  failureListener_ = std::move(listener);
}

int32_t Recorder::stop(RecordingStats* stats) {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    session = std::move(active_);
  }
  if (!session) return kRecordNotRecording;
  RecordingSession::Ending ending = session->finish();
  if (stats) *stats = session->stats();
  if (ending.failure) {
    std::lock_guard lock(mutex_);
    if (failureListener_) failureListener_(*ending.failure);
  }
  return ending.status;
}

void Recorder::stopForExit() {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    failureListener_ = nullptr;
    session = std::move(active_);
  }
  if (session) session->finish();
}

bool Recorder::isRecording() {
  std::lock_guard lock(mutex_);
  return active_ != nullptr;
}

int32_t Recorder::addFrame(const uint8_t* data, int64_t byteCount, int width, int height, int32_t format) {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    session = active_;
  }
  if (!session) return kRecordNotRecording;
  if (!data || byteCount <= 0 || !media::isKnownFormat(format)) return kRecordInvalidArguments;
  if (!media::acceptableByteCount(format, width, height, size_t(byteCount))) return kRecordInvalidArguments;
  if (format == media::kMjpg) {
    auto header = media::readJpegHeader(data, size_t(byteCount));
    if (!header || header->width != width || header->height != height) return kRecordInvalidArguments;
  }
  return session->push(data, size_t(byteCount), width, height, format);
}

int32_t Recorder::setEncoding(int32_t encoding) {
  if (encoding != int32_t(VideoCodec::ffv1) && encoding != int32_t(VideoCodec::h264)) return kRecordInvalidArguments;
  std::lock_guard lock(mutex_);
  codec_ = VideoCodec(encoding);
  return kRecordSuccess;
}

std::string Recorder::lastEncoderName() {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    session = last_;
  }
  return session ? session->encoderName() : std::string();
}

RecordingStats Recorder::lastStats() {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    session = last_;
  }
  return session ? session->stats() : RecordingStats{};
}

void Recorder::setQueueLimits(size_t maxBytes, size_t maxFrames) {
  std::lock_guard lock(mutex_);
  maxQueuedBytes_ = maxBytes;
  maxQueuedFrames_ = maxFrames;
}

void Recorder::setClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = clock;
}

void Recorder::setFileByteLimit(int64_t maxBytes) {
  std::lock_guard lock(mutex_);
  maxFileBytes_ = maxBytes;
}

void Recorder::setEncodeDelay(int64_t delayUs) {
  std::lock_guard lock(mutex_);
  encodeDelayUs_ = std::max<int64_t>(0, delayUs);
}

void Recorder::holdEncoder(bool held) {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    encoderHeld_ = held;
    session = active_;
  }
  if (session) session->hold(held);
}

}  // namespace kv
