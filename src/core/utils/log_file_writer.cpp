/*
 * Formats each entry as a line, appends it to the log file and moves the file aside once it has
 * grown past the threshold. The first write opens the file and later ones reuse the handle, until
 * endBatch, a folder change, a failed write or a rotation closes it. fileSize_ is meaningful only
 * while the file is open.
 */
#include "core/utils/log_file_writer.h"

#include <QFileInfo>

namespace kv {

namespace {
QString rotatedPath(const QString& logFile, int n) { return logFile + '.' + QString::number(n); }
}  // namespace

void LogFileWriter::setFolder(std::optional<QString> folder) {
  // An open handle still points into the old folder, and appendLine would go on writing there.
  endBatch();
  folder_ = std::move(folder);
}

QString LogFileWriter::logFilePath() const { return folder_ ? *folder_ + QStringLiteral("/app.log") : QString(); }

bool LogFileWriter::write(const LogEntry& entry) {
  if (!folder_) return true;
  if (!appendLine(formatLogEntryForFile(entry))) return false;
  rotateIfNeeded();
  return true;
}

bool LogFileWriter::appendLine(const std::string& line) {
  if (!file_.isOpen()) {
    file_.setFileName(logFilePath());
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
    // Append mode continues an existing file, so counting starts from its present size.
    fileSize_ = file_.size();
  }
  const auto length = static_cast<qint64>(line.size());
  if (file_.write(line.data(), length) != length) {
    // After a failure the next call opens the file afresh.
    file_.close();
    return false;
  }
  fileSize_ += length;
  return true;
}

void LogFileWriter::endBatch() {
  if (file_.isOpen()) file_.close();
}

void LogFileWriter::rotateIfNeeded() {
  if (!folder_) return;
  int64_t size = 0;
  if (file_.isOpen()) {
    size = fileSize_;
  } else {
    QFileInfo info(logFilePath());
    if (!info.exists()) return;
    size = info.size();
  }
  if (size > kRotationThreshold) rotate();
}

void LogFileWriter::rotate() {
  // Otherwise the next append would follow the renamed file.
  endBatch();
  const QString logFile = logFilePath();
  auto fail = [this](const QString& what, const QFile& file) {
    print("AppLogger: Failed to rotate logs: " + what.toStdString() + ": " + file.errorString().toStdString());
  };
  QFile oldest(rotatedPath(logFile, kRotatedFiles));
  if (oldest.exists() && !oldest.remove()) return fail("cannot delete " + oldest.fileName(), oldest);
  // Highest number first, since QFile::rename refuses an existing target: 4 becomes 5, then 3
  // becomes 4.
  for (int n = kRotatedFiles - 1; n >= 1; --n) {
    QFile older(rotatedPath(logFile, n));
    if (older.exists() && !older.rename(rotatedPath(logFile, n + 1))) {
      return fail("cannot rename " + older.fileName(), older);
    }
  }
  QFile current(logFile);
  if (current.exists() && !current.rename(rotatedPath(logFile, 1))) {
    return fail("cannot rename " + current.fileName(), current);
  }
}

void LogFileWriter::print(const std::string& text) const {
  if (printer_) printer_(text);
}

}  // namespace kv
