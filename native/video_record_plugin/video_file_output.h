#pragma once

// The file an encoder writes, behind FFmpeg's I/O callbacks. Room on the disk is taken ahead of
// each frame (reserve), so that a disk that fills up refuses a frame before any of its bytes are
// written, and the file's closing index still fits into room taken before. Not thread-safe.
#include <cstdint>
#include <memory>
#include <string>

namespace kv {

class VideoFileOutput {
 public:
  // Writes the new, empty file `fd` at `path` and closes it when done. `maxBytes` > 0 makes the
  // disk seem full beyond that many bytes of this file: writes and reservations past it fail with
  // ENOSPC (tests).
  static std::unique_ptr<VideoFileOutput> adopt(int fd, std::string path, int64_t maxBytes);
  ~VideoFileOutput();
  VideoFileOutput(const VideoFileOutput&) = delete;
  VideoFileOutput& operator=(const VideoFileOutput&) = delete;

  // Takes room on the disk for the file's first `end` bytes. False, with "Cannot write <path>:
  // <cause>" in `error`, when the disk has none left.
  bool reserve(int64_t end, std::string* error);
  // FFmpeg's write and seek callbacks: bytes written or the position, or a negative AVERROR.
  int write(const uint8_t* data, int size);
  int64_t seek(int64_t offset, int whence);

  // The cause of the first failed write ("No space left on device", ...); empty when none failed.
  const std::string& writeFailure() const { return writeFailure_; }
  // Cuts the room taken beyond the written bytes and closes the file.
  bool close(std::string* error);
  // Closes and deletes the file.
  void remove();

  const std::string& path() const { return path_; }
  int64_t position() const { return position_; }

 private:
  VideoFileOutput(int fd, std::string path, int64_t maxBytes);
  std::string cannotWrite(int errorNumber) const;

  int fd_;
  const std::string path_;
  const int64_t maxBytes_;
  int64_t position_ = 0;
  int64_t writtenEnd_ = 0;
  int64_t reservedEnd_ = 0;
  std::string writeFailure_;
};

}  // namespace kv
