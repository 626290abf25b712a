#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/errors/failures.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_item.h"

namespace kv {

// Lists folders (and files filtered by extension), finds parents and tells the root.
// Listings and status reads run off the UI thread with a time limit; results come back on it.
class DirectoryNavigationUseCase {
 public:
  enum class EntryType { directory, file, none };
  // The type of the entry at a path, following symbolic links; throws when it cannot be read.
  using StatusReader = std::function<EntryType(const QString& path)>;
  // The user's documents folder; throws when it cannot be determined.
  using DocumentsLocator = std::function<QString()>;

  // Documents: PlatformPaths::getApplicationDocumentsDirectoryWithFallback.
  DirectoryNavigationUseCase();
  DirectoryNavigationUseCase(DocumentsLocator documents, StatusReader status);
  virtual ~DirectoryNavigationUseCase() = default;

  virtual QCoro::Task<Result<QString>> getDefaultDocumentsDirectory() const;
  // Sub-folders, then files whose lower-cased extension is in `allowedExtensions` (all files
  // when absent or empty); each group sorted case-insensitively.
  virtual QCoro::Task<Result<std::vector<DirectoryItem>>> listDirectoriesAndFiles(
      QString path, std::optional<std::vector<QString>> allowedExtensions = std::nullopt) const;
  virtual QCoro::Task<Result<std::vector<DirectoryItem>>> listDirectories(QString path) const;
  bool isAtRoot(const QString& path) const;
  virtual QCoro::Task<Result<QString>> navigateUp(QString path) const;

  // The parent of a path: trailing "/" ignored; "/" for a top-level absolute path, "." when
  // there is no separator.
  static QString parentOf(const QString& path);
  // True for the listing's failure of a path where no folder exists.
  static bool isMissingDirectory(const Failure& failure);
  // Sync forms, run by the asynchronous ones on a worker thread.
  Result<std::vector<DirectoryItem>> listSync(const QString& path,
                                              const std::optional<std::vector<QString>>& allowedExtensions,
                                              bool includeFiles) const;

 private:
  static Result<std::vector<DirectoryItem>> listWith(const StatusReader& status, const QString& path,
                                                     const std::optional<std::vector<QString>>& allowedExtensions,
                                                     bool includeFiles);
  // On the file work pool, with its time limit.
  QCoro::Task<Result<std::vector<DirectoryItem>>> list(QString path,
                                                       std::optional<std::vector<QString>> allowedExtensions,
                                                       bool includeFiles) const;

  DocumentsLocator documents_;
  StatusReader status_;
};

}  // namespace kv
