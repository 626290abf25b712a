#include "sim_camera_set_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kv::sim {

namespace {

const char* const kUnreadableSetFile = "cannot read the file";

std::string tooLargeSetFileText() { return "larger than " + std::to_string(kMaxCameraSetFileBytes) + " bytes"; }

// Why the file with this status is no camera set file; empty when it may be read.
std::string refusalOfSetFile(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return "not a regular file";
  if (static_cast<unsigned long long>(status.st_size) > kMaxCameraSetFileBytes) return tooLargeSetFileText();
  return {};
}

// The rest of the open file, or why it cannot be had.
std::string readSetFile(int fd, std::string* text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return kUnreadableSetFile;
    }
    // The file may have grown since it was checked.
    if (text->size() + static_cast<size_t>(n) > kMaxCameraSetFileBytes) return tooLargeSetFileText();
    text->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

bool readCameraSetFile(const char* path, std::string* text, std::string* error) {
  struct stat status {};
  if (!path || ::stat(path, &status) != 0) {
    *error = kUnreadableSetFile;
    return false;
  }
  if (std::string refusal = refusalOfSetFile(status); !refusal.empty()) {
    *error = std::move(refusal);
    return false;
  }
  // Opened without waiting, and checked again once open: the path may have changed meanwhile.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = kUnreadableSetFile;
    return false;
  }
  std::string content;
  std::string refusal = ::fstat(fd, &status) == 0 ? refusalOfSetFile(status) : kUnreadableSetFile;
  if (refusal.empty()) refusal = readSetFile(fd, &content);
  ::close(fd);
  if (!refusal.empty()) {
    *error = std::move(refusal);
    return false;
  }
  *text = std::move(content);
  return true;
}

}  // namespace kv::sim
