/*
 * Builds media file names from a time point in local time and looks for a path that is not taken
 * yet. The result is only a string; nothing is created or reserved on disk.
 */
#include "features/capture_tools/domain/utils/media_file_names.h"

#include <QDateTime>
#include <filesystem>

namespace kv {

namespace {

QDateTime localTime(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

std::string withExtension(const std::string& name, const std::optional<std::string>& extension) {
  return extension ? name + "." + *extension : name;
}

}  // namespace

MediaClock systemMediaClock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string videoFileStem(std::chrono::system_clock::time_point time) {
  return "video_" + localTime(time).toString("yyyy-MM-ddTHH-mm-ss").toStdString();
}

std::string captureFileStem(std::chrono::system_clock::time_point time) {
  return "capture_" + localTime(time).toString("yyyyMMdd_HHmmss_zzz").toStdString();
}

std::optional<std::string> fileNameExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The last dot decides: "a.tar.gz" gives "gz", ".hidden" gives "hidden", and "clip." gives an
  // empty string instead of none.
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::nullopt;
  return name.substr(dot + 1);
}

std::string joinMediaPath(const std::string& folder, const std::string& name) {
  // Adding a slash to an empty folder would turn a relative name into a path at the root.
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string firstFreeMediaPath(const std::string& folder, const std::string& stem,
                               const std::optional<std::string>& extension) {
  std::error_code error;
  std::string path = joinMediaPath(folder, withExtension(stem, extension));
  // symlink_status does not follow links, so a dangling link counts as taken. With clip.avi and
  // clip_1.avi present, the body runs for n = 1 and 2 and clip_2.avi is returned.
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n) {
    path = joinMediaPath(folder, withExtension(stem + "_" + std::to_string(n), extension));
  }
  return path;
}

}  // namespace kv
