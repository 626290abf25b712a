#pragma once

// Temporary folders as runs of the application leave them: "KoviraViewer-XXXXXX" with an owner
// file that names the process, and a firmware copy inside.

#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "core/utils/run_temporary_folder.h"

namespace kvtest {

// The owner line that this process writes into its own run folder (made when missing).
inline QByteArray ownerLineOfThisProcess() {
  QFile owner(kv::RunTemporaryFolder::path() + "/" + kv::RunTemporaryFolder::kOwnerFileName);
  if (!owner.open(QIODevice::ReadOnly)) return {};
  return owner.readAll().trimmed();
}

// The number of a process that has ended (a child that was waited for).
inline pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The owner line of this process with its number replaced by `pid`.
inline QByteArray ownerLineOf(pid_t pid) {
  const QByteArray own = ownerLineOfThisProcess();
  return QByteArray::number(pid) + own.mid(own.indexOf(' '));
}

// Makes `name` in `parent` with a firmware copy and, unless `owner` is null, an owner file.
inline QString makeRunFolder(const QString& parent, const QString& name, const QByteArray& owner) {
  const QString path = parent + "/" + name;
  QDir().mkpath(path);
  QFile copy(path + "/KV0821_UVC_v24.04.18.img");
  if (copy.open(QIODevice::WriteOnly)) copy.write("image");
  if (!owner.isNull()) {
    QFile file(path + "/" + kv::RunTemporaryFolder::kOwnerFileName);
    if (file.open(QIODevice::WriteOnly)) file.write(owner + "\n");
  }
  return path;
}

}  // namespace kvtest
