#include "core/utils/run_temporary_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <optional>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "RunTemporaryFolder";
constexpr const char* kFolderPrefix = "KoviraViewer-";

std::mutex& folderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<QTemporaryDir>& folder() {
  static std::unique_ptr<QTemporaryDir> instance;
  return instance;
}

QByteArray firstLineOf(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(maxBytes).split('\n').value(0).trimmed();
}

QByteArray bootId() { return firstLineOf("/proc/sys/kernel/random/boot_id", 64); }

// The start time of process `pid` in clock ticks since boot (field 22 of its stat), or none when
// the process does not exist.
std::optional<QByteArray> processStartTime(qint64 pid) {
  QFile file("/proc/" + QString::number(pid) + "/stat");
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.read(4096);
  // The name in parentheses may hold blanks; the fields after it begin with the third.
  const qsizetype nameEnd = stat.lastIndexOf(')');
  if (nameEnd < 0) return QByteArray();
  const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
  return fields.value(22 - 3);
}

// What the owner file holds: the process, when it started and in which boot.
QByteArray ownerText(qint64 pid) {
  return QByteArray::number(pid) + ' ' + processStartTime(pid).value_or(QByteArray()) + ' ' + bootId() + '\n';
}

// False only when the process that made the folder is known to have ended: an owner that cannot
// be read counts as running.
bool ownerStillRuns(const QByteArray& owner) {
  const QList<QByteArray> parts = owner.split(' ');
  if (parts.size() != 3) return true;
  bool valid = false;
  const qint64 pid = parts[0].toLongLong(&valid);
  if (!valid || pid <= 0) return true;
  const QByteArray boot = bootId();
  if (!boot.isEmpty() && !parts[2].isEmpty() && boot != parts[2]) return false;  // an earlier boot
  const std::optional<QByteArray> started = processStartTime(pid);
  if (!started) return QFile::exists("/proc/" + QString::number(pid));
  // The same number in another process: the owner has ended.
  return started->isEmpty() || parts[1].isEmpty() || *started == parts[1];
}

bool ownedByThisUser(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return false;
  return status.st_uid == ::getuid();
}

}  // namespace

QString RunTemporaryFolder::path() {
  std::lock_guard lock(folderMutex());
  auto& current = folder();
  if (!current || !QDir(current->path()).exists()) {
    // mkdtemp: a new folder that only its owner can enter.
    auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/" + kFolderPrefix + "XXXXXX");
    if (!made->isValid())
      throw Exception("Unable to create a private temporary folder: " + made->errorString().toStdString());
    // A folder whose owner file is missing is never taken for one left behind.
    QFile owner(made->filePath(kOwnerFileName));
    if (owner.open(QIODevice::WriteOnly)) owner.write(ownerText(::getpid()));
    current = std::move(made);
  }
  return current->path();
}

bool RunTemporaryFolder::exists() {
  std::lock_guard lock(folderMutex());
  return folder() && QDir(folder()->path()).exists();
}

void RunTemporaryFolder::remove() {
  std::lock_guard lock(folderMutex());
  if (folder()) folder()->remove();
  folder().reset();
}

QStringList RunTemporaryFolder::removeFoldersOfEndedRuns(const QString& parent) {
  static const QRegularExpression runFolderName(QString("^") + kFolderPrefix + "[A-Za-z0-9]{6}$");
  QStringList removed;
  const QFileInfoList entries = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !runFolderName.match(entry.fileName()).hasMatch()) continue;
    const QString path = entry.absoluteFilePath();
    if (!ownedByThisUser(path)) continue;
    const QString ownerPath = path + "/" + kOwnerFileName;
    const QFileInfo owner(ownerPath);
    if (!owner.isFile() || owner.isSymLink() || !ownedByThisUser(ownerPath)) continue;
    if (ownerStillRuns(firstLineOf(ownerPath, 256))) continue;
    if (QDir(path).removeRecursively()) removed << path;
  }
  return removed;
}

QCoro::Task<> RunTemporaryFolder::removeLeftByEndedRuns() {
  const QString parent = QDir::tempPath();
  try {
    auto removing = runFileWork(parent, [parent] { return removeFoldersOfEndedRuns(parent); });
    const FileWorkResult<QStringList> removed = co_await std::move(removing);
    if (removed.isLeft()) {
      devLogWarning("Temporary folders of ended runs not removed: " + removed.leftValue().message(), kTag);
      co_return;
    }
    for (const QString& path : removed.rightValue()) {
      devLogInfo("Removed the temporary folder of an ended run: " + path.toStdString(), kTag);
    }
  } catch (...) {
    devLogWarning("Temporary folders of ended runs not removed: " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace kv
