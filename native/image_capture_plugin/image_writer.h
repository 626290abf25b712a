#pragma once

// Writes captured frames as complete files into this library's own download folder.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kv {

enum class ImageFileFormat : int32_t { bmp = 0, png = 1, jpg = 2, raw = 3 };

// Capture results.
enum CaptureStatus : int32_t {
  kCaptureSuccess = 0,
  kCaptureInvalidArguments = -1,  // bad pointer, size, format or byte count
  kCaptureConversionFailed = -2,  // the frame did not convert (for example an undecodable MJPG frame)
  kCaptureWriteFailed = -3,       // the folder or the file could not be written
};

class ImageWriter {
 public:
  static ImageWriter& instance();

  // The download folder: "<temp>/kovira_image_capture_<uid>", created private to this user.
  // Nothing when it cannot be made safely (for example it exists and belongs to someone else).
  std::optional<std::string> downloadDirectory();

  // Converts and writes one frame by the current file format: first under a temporary name
  // in a sub-folder, then renamed into the folder, so the folder only ever shows whole files.
  int32_t capture(const uint8_t* data, int64_t byteCount, int width, int height, int32_t format,
                  std::string* writtenPath = nullptr);

  int32_t setFormat(int32_t format);
  ImageFileFormat format();

 private:
  ImageWriter() = default;
  std::mutex mutex_;
  ImageFileFormat format_ = ImageFileFormat::jpg;
};

}  // namespace kv
