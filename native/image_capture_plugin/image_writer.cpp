#include "image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "frame_format.h"
#include "image_encoders.h"
#include "rgba_converter.h"

namespace kv {

namespace {

constexpr const char* kPartialFolder = ".partial";

void logLine(const std::string& text) { std::fprintf(stderr, "[image_capture] %s\n", text.c_str()); }

// A folder that exists (made if missing), is no symbolic link, belongs to this user and is
// open to nobody else.
bool ensurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string tempBase() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && tmp[0] == '/') {
    struct stat info {};
    if (stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) return tmp;
  }
  return "/tmp";
}

const char* extensionOf(ImageFileFormat format) {
  switch (format) {
    case ImageFileFormat::bmp:
      return "bmp";
    case ImageFileFormat::png:
      return "png";
    case ImageFileFormat::jpg:
      return "jpg";
    case ImageFileFormat::raw:
      return "raw";
  }
  return "raw";
}

// image_<date>_<time>_<ms>_<pid>_<n>: unique across threads and processes of this user.
std::string uniqueName(ImageFileFormat format) {
  static std::atomic<uint64_t> counter{0};
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  char name[128];
  std::snprintf(name, sizeof name, "image_%s_%03d_%d_%llu.%s", stamp, int(millis), int(getpid()),
                static_cast<unsigned long long>(++counter), extensionOf(format));
  return name;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= size_t(written);
  }
  return true;
}

// Writes under a temporary name in the partial folder, then renames into the folder.
bool writeComplete(const std::string& folder, const std::string& name, const uint8_t* data, size_t size) {
  const std::string partial = folder + "/" + kPartialFolder;
  if (!ensurePrivateFolder(partial)) return false;
  const std::string temp = partial + "/" + name + ".part";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data, size);
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), (folder + "/" + name).c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

ImageWriter& ImageWriter::instance() {
  static auto* writer = new ImageWriter();
  return *writer;
}

std::optional<std::string> ImageWriter::downloadDirectory() {
  const std::string path = tempBase() + "/kovira_image_capture_" + std::to_string(geteuid());
  if (!ensurePrivateFolder(path)) {
    logLine("cannot use the folder " + path);
    return std::nullopt;
  }
  return path;
}

int32_t ImageWriter::setFormat(int32_t format) {
  if (format < int32_t(ImageFileFormat::bmp) || format > int32_t(ImageFileFormat::raw)) {
    return kCaptureInvalidArguments;
  }
  std::lock_guard lock(mutex_);
  format_ = ImageFileFormat(format);
  return kCaptureSuccess;
}

ImageFileFormat ImageWriter::format() {
  std::lock_guard lock(mutex_);
  return format_;
}

int32_t ImageWriter::capture(const uint8_t* data, int64_t byteCount, int width, int height, int32_t format,
                             std::string* writtenPath) {
  if (!data || byteCount <= 0 || !media::isKnownFormat(format)) return kCaptureInvalidArguments;
  if (!media::acceptableByteCount(format, width, height, size_t(byteCount))) return kCaptureInvalidArguments;
  const ImageFileFormat fileFormat = this->format();
  auto folder = downloadDirectory();
  if (!folder) return kCaptureWriteFailed;

  std::vector<uint8_t> encoded;
  const uint8_t* bytes = data;
  size_t size = size_t(byteCount);
  if (fileFormat != ImageFileFormat::raw) {
    // Kept per thread: a fresh buffer of a full picture costs more in page faults than the conversion.
    thread_local std::vector<uint8_t> rgba;
    if (rgba.size() < media::rgbaByteCount(width, height)) rgba.resize(media::rgbaByteCount(width, height));
    if (!media::convertToRgba(data, size, width, height, format, rgba.data(), rgba.size())) {
      return kCaptureConversionFailed;
    }
    bool ok = fileFormat == ImageFileFormat::bmp   ? encodeBmp(rgba.data(), width, height, encoded)
              : fileFormat == ImageFileFormat::png ? encodePng(rgba.data(), width, height, encoded)
                                                   : encodeJpg(rgba.data(), width, height, encoded);
    if (!ok) return kCaptureConversionFailed;
    bytes = encoded.data();
    size = encoded.size();
  }
  const std::string name = uniqueName(fileFormat);
  if (!writeComplete(*folder, name, bytes, size)) {
    logLine("cannot write " + *folder + "/" + name);
    return kCaptureWriteFailed;
  }
  if (writtenPath) *writtenPath = *folder + "/" + name;
  return kCaptureSuccess;
}

}  // namespace kv
