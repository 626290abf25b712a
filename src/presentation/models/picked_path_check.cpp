#include "presentation/models/picked_path_check.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// Creates and removes a probe file in `folder`: the reason it cannot, or nothing.
std::optional<QString> writeProblem(const QString& folder) {
  QByteArray probe = QFile::encodeName(folder + "/.kovira_write_check_XXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.constData());
  return std::nullopt;
}

std::optional<QString> folderProblem(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return "Folder no longer exists: " + folder;
  if (auto reason = writeProblem(folder)) return "Cannot write to folder " + folder + ": " + *reason;
  return std::nullopt;
}

}  // namespace

std::optional<QString> pickedPathProblem(FilePickerMode mode, const QString& path) {
  switch (mode) {
    case FilePickerMode::selectDirectory:
      return folderProblem(path);
    case FilePickerMode::saveFile: {
      const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
      return folderProblem(cut <= 0 ? path.left(1) : path.left(cut));
    }
    case FilePickerMode::selectFile:
      if (!QFileInfo(path).isFile()) return "File no longer exists: " + path;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kv
