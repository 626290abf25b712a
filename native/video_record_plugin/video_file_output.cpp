#include "video_file_output.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kv_error_text.h"

namespace kv {

namespace {

// Room is taken in steps of this size, so that most frames need no call for it.
constexpr int64_t kReserveStepBytes = int64_t(4) << 20;

}  // namespace

std::unique_ptr<VideoFileOutput> VideoFileOutput::adopt(int fd, std::string path, int64_t maxBytes) {
  return std::unique_ptr<VideoFileOutput>(new VideoFileOutput(fd, std::move(path), maxBytes));
}

VideoFileOutput::VideoFileOutput(int fd, std::string path, int64_t maxBytes)
    : fd_(fd), path_(std::move(path)), maxBytes_(maxBytes) {}

VideoFileOutput::~VideoFileOutput() {
  if (fd_ >= 0) ::close(fd_);
}

std::string VideoFileOutput::cannotWrite(int errorNumber) const {
  return "Cannot write " + path_ + ": " + kvnative::systemErrorText(errorNumber);
}

bool VideoFileOutput::reserve(int64_t end, std::string* error) {
  if (end <= reservedEnd_) return true;
  // A step ahead where the disk has room, else exactly what is asked for.
  for (const int64_t target : {end + kReserveStepBytes, end}) {
    int status = 0;
    if (maxBytes_ > 0 && target > maxBytes_) {
      status = ENOSPC;
    } else {
      do {
        status = posix_fallocate(fd_, reservedEnd_, target - reservedEnd_);
      } while (status == EINTR);
    }
    if (status == 0) {
      reservedEnd_ = target;
      return true;
    }
    if (target == end) {
      if (error) *error = cannotWrite(status);
      return false;
    }
  }
  return false;
}

int VideoFileOutput::write(const uint8_t* data, int size) {
  if (fd_ < 0) return AVERROR(EBADF);
  int64_t done = 0;
  while (done < size) {
    int64_t count = size - done;
    if (maxBytes_ > 0) count = std::min(count, maxBytes_ - (position_ + done));
    ssize_t written = -1;
    if (count <= 0) {
      errno = ENOSPC;
    } else {
      written = ::pwrite(fd_, data + done, size_t(count), off_t(position_ + done));
    }
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int errorNumber = written < 0 ? errno : EIO;
      if (writeFailure_.empty()) writeFailure_ = cannotWrite(errorNumber);
      position_ += done;
      writtenEnd_ = std::max(writtenEnd_, position_);
      return AVERROR(errorNumber);
    }
    done += written;
  }
  position_ += done;
  writtenEnd_ = std::max(writtenEnd_, position_);
  return int(done);
}

int64_t VideoFileOutput::seek(int64_t offset, int whence) {
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return writtenEnd_;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += position_;
      break;
    case SEEK_END:
      offset += writtenEnd_;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  position_ = offset;
  return position_;
}

bool VideoFileOutput::close(std::string* error) {
  if (fd_ < 0) return true;
  bool ok = true;
  if (::ftruncate(fd_, off_t(writtenEnd_)) != 0) {
    ok = false;
    if (error) *error = "cannot cut " + path_ + " to its length: " + kvnative::systemErrorText(errno);
  }
  if (::close(fd_) != 0 && ok) {
    ok = false;
    if (error) *error = cannotWrite(errno);
  }
  fd_ = -1;
  return ok;
}

void VideoFileOutput::remove() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
}

}  // namespace kv
