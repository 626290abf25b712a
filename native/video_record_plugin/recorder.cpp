#include "recorder.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "frame_format.h"
#include "jpeg_codec.h"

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

}  // namespace

class RecordingSession {
 public:
  RecordingSession(std::unique_ptr<VideoEncoder> encoder, size_t maxBytes, std::chrono::milliseconds waitForRoom)
      : encoder_(std::move(encoder)), maxBytes_(maxBytes), waitForRoom_(waitForRoom) {
    worker_ = std::thread([this] { run(); });
  }

  ~RecordingSession() {
    if (worker_.joinable()) finish();
  }

  int32_t push(const uint8_t* data, size_t size, int width, int height, int32_t format) {
    const size_t reserved = size + VideoEncoder::kInputPadding;
    std::unique_lock lock(mutex_);
    if (closing_) return kRecordNotRecording;
    if (failed_) return kRecordGeneralError;
    auto room = [&] { return closing_ || queue_.empty() || queuedBytes_ + reserved <= maxBytes_; };
    if (!roomFree_.wait_for(lock, waitForRoom_, room)) {
      ++refused_;
      return kRecordGeneralError;
    }
    if (closing_) return kRecordNotRecording;
    Buffer buffer = takeBuffer(reserved);
    queuedBytes_ += reserved;
    ++copying_;
    lock.unlock();
    std::memcpy(buffer.bytes.get(), data, size);
    std::memset(buffer.bytes.get() + size, 0, VideoEncoder::kInputPadding);
    lock.lock();
    --copying_;
    queue_.push_back({std::move(buffer), size, reserved, width, height, format});
    workReady_.notify_one();
    return kRecordSuccess;
  }

  // Encodes what is queued, then closes the file.
  int32_t finish() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    workReady_.notify_all();
    roomFree_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::string error;
    bool closed = encoder_->finish(&error);
    if (!closed) logLine("closing the file failed: " + error);
    if (refused_ > 0) logLine(std::to_string(refused_) + " frames refused: the encoder fell behind");
    if (skipped_ > 0) logLine(std::to_string(skipped_) + " frames could not be converted");
    return closed && !failed_ ? kRecordSuccess : kRecordGeneralError;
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
  };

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

  // Keeps a used buffer while the pool and the queue together stay within the queue's limit.
  void giveBack(Buffer buffer) {
    if (pooledBytes_ + queuedBytes_ + buffer.capacity > maxBytes_) return;
    pooledBytes_ += buffer.capacity;
    pool_.push_back(std::move(buffer));
  }

  void run() {
    while (true) {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] { return !queue_.empty() || (closing_ && copying_ == 0); });
      if (queue_.empty()) return;
      Frame frame = std::move(queue_.front());
      queue_.pop_front();
      const bool skip = failed_;
      lock.unlock();

      std::string error;
      auto outcome =
          skip ? VideoEncoder::Outcome::failed
               : encoder_->encode(frame.bytes.bytes.get(), frame.size, frame.width, frame.height, frame.format, &error);
      lock.lock();
      queuedBytes_ -= frame.reserved;
      if (outcome == VideoEncoder::Outcome::badFrame) ++skipped_;
      if (outcome == VideoEncoder::Outcome::failed && !failed_) {
        failed_ = true;
        logLine("recording failed: " + error);
      }
      giveBack(std::move(frame.bytes));
      roomFree_.notify_all();
    }
  }

  std::unique_ptr<VideoEncoder> encoder_;
  const size_t maxBytes_;
  const std::chrono::milliseconds waitForRoom_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable roomFree_;
  std::deque<Frame> queue_;
  std::vector<Buffer> pool_;
  size_t pooledBytes_ = 0;
  size_t queuedBytes_ = 0;
  int copying_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  int64_t refused_ = 0;
  int64_t skipped_ = 0;
  std::thread worker_;
};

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
  auto encoder = VideoEncoder::open(outputPath, width, height, fps, codec_, &error);
  if (!encoder) {
    logLine("cannot start recording: " + error);
    return kRecordInitializationFailed;
  }
  lastEncoderName_ = encoder->encoderName();
  if (codec_ == VideoCodec::h264 && lastEncoderName_ == "ffv1") logLine("no H.264 encoder available; using FFV1");
  active_ = std::make_shared<RecordingSession>(std::move(encoder), maxQueuedBytes_, waitForRoom_);
  return kRecordSuccess;
}

int32_t Recorder::stop() {
  std::shared_ptr<RecordingSession> session;
  {
    std::lock_guard lock(mutex_);
    session = std::move(active_);
  }
  if (!session) return kRecordNotRecording;
  return session->finish();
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
  std::lock_guard lock(mutex_);
  return lastEncoderName_;
}

void Recorder::setQueueLimits(size_t maxBytes, std::chrono::milliseconds waitForRoom) {
  std::lock_guard lock(mutex_);
  maxQueuedBytes_ = maxBytes;
  waitForRoom_ = waitForRoom;
}

}  // namespace kv
