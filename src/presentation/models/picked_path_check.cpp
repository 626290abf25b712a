#include "presentation/models/picked_path_check.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/utils/system_error_text.h"

namespace kv {

namespace {

QString reasonText(int errorNumber) { return QString::fromStdString(systemErrorText(errorNumber)); }

// What stands at `path` (links followed), or the errno of the failed look.
struct PickedPathStatus {
  int error = 0;
  mode_t type = 0;
};

PickedPathStatus pickedPathStatus(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {errno, 0};
  return {0, info.st_mode & S_IFMT};
}

// "a named pipe", ... for what is neither a file nor a folder.
QString entryKindText(mode_t type) {
  switch (type) {
    case S_IFIFO:
      return "a named pipe";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    default:
      return "an unknown kind of entry";
  }
}

// Creates and removes a probe file in `folder`: the reason it cannot, or nothing.
std::optional<QString> writeProblem(const QString& folder) {
  QByteArray probe = QFile::encodeName(folder + "/.kovira_write_check_XXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return reasonText(errno);
  ::close(fd);
  ::unlink(probe.constData());
  return std::nullopt;
}

std::optional<QString> folderProblem(const QString& folder) {
  const PickedPathStatus status = pickedPathStatus(folder);
  if (status.error == ENOENT) return "Folder no longer exists: " + folder;
  if (status.error != 0) return "Cannot use folder " + folder + ": " + reasonText(status.error);
  if (status.type != S_IFDIR) return "Cannot use folder " + folder + ": " + reasonText(ENOTDIR);
  if (auto reason = writeProblem(folder)) return "Cannot write to folder " + folder + ": " + *reason;
  return std::nullopt;
}

std::optional<QString> fileProblem(const QString& file) {
  const PickedPathStatus status = pickedPathStatus(file);
  if (status.error == ENOENT) return "File no longer exists: " + file;
  if (status.error != 0) return "Cannot use file " + file + ": " + reasonText(status.error);
  if (status.type == S_IFDIR) return "Cannot use file " + file + ": " + reasonText(EISDIR);
  if (status.type != S_IFREG)
    return "Cannot use file " + file + ": Not a regular file (" + entryKindText(status.type) + ")";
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
      return fileProblem(path);
  }
  return std::nullopt;
}

}  // namespace kv
