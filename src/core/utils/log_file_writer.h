#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/utils/log_entry.h"

namespace kv {

// Appends log lines to "app.log" in the log folder and rotates it above 10 MiB into
// app.log.1 (newest) to app.log.5 (oldest). The file stays open during a batch of writes.
class LogFileWriter {
 public:
  static constexpr int64_t kRotationThreshold = 10485760;
  static constexpr int kRotatedFiles = 5;

  // Receives the writer's own failure texts.
  using StatusPrinter = std::function<void(const std::string&)>;

  LogFileWriter() = default;
  virtual ~LogFileWriter() = default;
  LogFileWriter(const LogFileWriter&) = delete;
  LogFileWriter& operator=(const LogFileWriter&) = delete;

  void setStatusPrinter(StatusPrinter printer) { printer_ = std::move(printer); }
  void setFolder(std::optional<QString> folder);
  const std::optional<QString>& folder() const { return folder_; }
  // "<folder>/app.log"; empty without a folder.
  QString logFilePath() const;

  // Appends the entry's line, then runs the rotation check. Without a folder nothing is written
  // and the entry counts as written. False when the line could not be written.
  virtual bool write(const LogEntry& entry);
  // Rotates when app.log is larger than the threshold; failures are printed, not returned.
  void rotateIfNeeded();
  // Closes the file at the end of a batch.
  void endBatch();

 protected:
  // Appends one line to app.log (created when missing); false on failure.
  virtual bool appendLine(const std::string& line);

 private:
  void rotate();
  void print(const std::string& text) const;

  std::optional<QString> folder_;
  QFile file_;
  int64_t fileSize_ = 0;
  StatusPrinter printer_;
};

}  // namespace kv
