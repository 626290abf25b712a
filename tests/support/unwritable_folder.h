#pragma once

// A folder in which the test's user cannot create a file, with the system's reason. For a user, a
// read-only folder of the test's own; for root, who may write anywhere, the kernel's /sys, which
// takes no new file (nothing is written there: the creation fails).

#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <optional>

namespace kvtest {

struct UnwritableFolder {
  QString path;
  QString reason;  // what creating a file there fails with
};

// Makes `root`/locked read-only; allowWriting() gives it back before the folder is removed.
inline std::optional<UnwritableFolder> unwritableFolder(const QString& root) {
  const QString folder = root + "/locked";
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) return UnwritableFolder{folder, "Permission denied"};
  constexpr decltype(statfs::f_type) kSysfsMagic = 0x62656572;
  struct statfs kind {};
  struct statvfs flags {};
  if (::statfs("/sys", &kind) != 0 || kind.f_type != kSysfsMagic || ::statvfs("/sys", &flags) != 0) {
    return std::nullopt;
  }
  return UnwritableFolder{"/sys", (flags.f_flag & ST_RDONLY) ? "Read-only file system" : "Permission denied"};
}

inline void allowWriting(const QString& root) {
  QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace kvtest
