#pragma once

// The steps of the log export that need no widgets: the default destination, the choice of log
// files and the archive written from them.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

struct LogExportDefaults {
  QString location;
  QString fileName;
};

// What an export wrote.
struct LogArchiveResult {
  QString path;
  int64_t bytes = 0;
  std::vector<QString> entryNames;
};

class LogArchiveExporter {
 public:
  static constexpr const char* kBaseName = "KoviraViewer_logs";

  // The documents folder and "KoviraViewer_logs_<yyyy-MM-ddTHH-mm-ss>.zip" for `now` (local time).
  // When the folder cannot be found: an empty location and "KoviraViewer_logs".
  static LogExportDefaults defaultValues(const std::function<QString()>& documentsFolder, const QDateTime& now);

  // The regular files directly in `folder` whose name ends in ".log" or contains "app.log",
  // sorted by name; symbolic links and subfolders are left out. Empty when the folder is missing.
  static std::vector<QString> findLogFiles(const QString& folder);

  // `name` with ".zip" appended unless it already ends so (case-sensitive).
  static QString archiveFileName(const QString& name);
  // False for "." or ".." and for names holding "/" or "\".
  static bool isValidFileName(const QString& name);

  // Creates `folder` with its parents, archives `files` (entries named by file name) and writes
  // the archive atomically to folder/archiveFileName(fileName). Blocking: run it off the UI
  // thread. Throws kv::Exception with a readable message; an existing file of that name is
  // kept when writing fails, and no partial archive is left.
  static LogArchiveResult writeArchive(const std::vector<QString>& files, const QString& folder,
                                       const QString& fileName);
};

}  // namespace kv
