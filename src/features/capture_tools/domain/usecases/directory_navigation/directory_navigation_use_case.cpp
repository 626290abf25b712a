#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/platform_paths.h"

namespace kv {

namespace {

DirectoryNavigationUseCase::EntryType readStatus(const QString& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path.toStdString(), ec);
  if (status.type() == std::filesystem::file_type::not_found) return DirectoryNavigationUseCase::EntryType::none;
  if (ec) throw Exception(ec.message());
  if (status.type() == std::filesystem::file_type::directory) return DirectoryNavigationUseCase::EntryType::directory;
  return DirectoryNavigationUseCase::EntryType::file;
}

QString extensionOf(const QString& name) {
  const int dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

QString joinEntry(const QString& folder, const QString& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

void sortByLowerName(std::vector<DirectoryItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const DirectoryItem& a, const DirectoryItem& b) { return a.name.toLower() < b.name.toLower(); });
}

}  // namespace

DirectoryNavigationUseCase::DirectoryNavigationUseCase()
    : DirectoryNavigationUseCase(&PlatformPaths::getApplicationDocumentsDirectoryWithFallback, &readStatus) {}

DirectoryNavigationUseCase::DirectoryNavigationUseCase(DocumentsLocator documents, StatusReader status)
    : documents_(std::move(documents)), status_(std::move(status)) {}

QCoro::Task<Result<QString>> DirectoryNavigationUseCase::getDefaultDocumentsDirectory() const {
  try {
    co_return success(documents_());
  } catch (...) {
    co_return failure<QString>(
        CacheFailure("Failed to get default documents directory: " + errorText(std::current_exception())));
  }
}

Result<std::vector<DirectoryItem>> DirectoryNavigationUseCase::listSync(
    const QString& path, const std::optional<std::vector<QString>>& allowedExtensions, bool includeFiles) const {
  return listWith(status_, path, allowedExtensions, includeFiles);
}

Result<std::vector<DirectoryItem>> DirectoryNavigationUseCase::listWith(
    const StatusReader& status, const QString& path, const std::optional<std::vector<QString>>& allowedExtensions,
    bool includeFiles) {
  const std::string generalText = includeFiles ? "Failed to list directory contents: " : "Failed to list directories: ";
  try {
    if (!QFileInfo(path).isDir()) {
      return failure<std::vector<DirectoryItem>>(ValidationFailure("Directory does not exist: " + path.toStdString()));
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(path.toStdString(), ec);
    if (ec) throw Exception(ec.message() + ", path = '" + path.toStdString() + "'");
    std::vector<DirectoryItem> folders;
    std::vector<DirectoryItem> files;
    const bool filter = allowedExtensions && !allowedExtensions->empty();
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) throw Exception(ec.message() + ", path = '" + path.toStdString() + "'");
      const QString name = QString::fromStdString(it->path().filename().string());
      const QString entryPath = joinEntry(path, name);
      EntryType type = EntryType::none;
      try {
        type = status(entryPath);
      } catch (...) {
        continue;  // an entry whose status cannot be read is left out
      }
      if (type == EntryType::directory) {
        folders.push_back({name, entryPath, true});
      } else if (type == EntryType::file && includeFiles) {
        if (filter && std::find(allowedExtensions->begin(), allowedExtensions->end(), extensionOf(name)) ==
                          allowedExtensions->end()) {
          continue;
        }
        files.push_back({name, entryPath, false});
      }
    }
    sortByLowerName(folders);
    sortByLowerName(files);
    folders.insert(folders.end(), files.begin(), files.end());
    return success(std::move(folders));
  } catch (...) {
    return failure<std::vector<DirectoryItem>>(CacheFailure(generalText + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<std::vector<DirectoryItem>>> DirectoryNavigationUseCase::list(
    QString path, std::optional<std::vector<QString>> allowedExtensions, bool includeFiles) const {
  using Items = std::vector<DirectoryItem>;
  // The status reader is copied: the listing may outlive this use case when the folder does not answer.
  auto listing = runFileWork(path, [status = status_, path, allowedExtensions, includeFiles] {
    return listWith(status, path, allowedExtensions, includeFiles);
  });
  FileWorkResult<Result<Items>> listed = co_await std::move(listing);
  if (listed.isRight()) co_return std::move(listed.rightValue());
  const std::string generalText = includeFiles ? "Failed to list directory contents: " : "Failed to list directories: ";
  co_return failure<Items>(CacheFailure(generalText + listed.leftValue().message()));
}

QCoro::Task<Result<std::vector<DirectoryItem>>> DirectoryNavigationUseCase::listDirectoriesAndFiles(
    QString path, std::optional<std::vector<QString>> allowedExtensions) const {
  return list(std::move(path), std::move(allowedExtensions), true);
}

QCoro::Task<Result<std::vector<DirectoryItem>>> DirectoryNavigationUseCase::listDirectories(QString path) const {
  return list(std::move(path), std::nullopt, false);
}

QString DirectoryNavigationUseCase::parentOf(const QString& path) {
  QString trimmed = path;
  while (trimmed.endsWith('/')) trimmed.chop(1);
  const QString fallback = path.startsWith('/') ? QStringLiteral("/") : QStringLiteral(".");
  int end = trimmed.lastIndexOf('/');
  if (end < 0) return fallback;
  while (end > 0 && trimmed[end - 1] == '/') --end;
  if (end == 0) return fallback;
  return trimmed.left(end);
}

// The listing's only validation failure is the missing folder.
bool DirectoryNavigationUseCase::isMissingDirectory(const Failure& failure) {
  return failure.kind() == Failure::Kind::validationFailure;
}

bool DirectoryNavigationUseCase::isAtRoot(const QString& path) const { return parentOf(path) == path; }

QCoro::Task<Result<QString>> DirectoryNavigationUseCase::navigateUp(QString path) const {
  const QString parent = parentOf(path);
  if (parent == path) co_return failure<QString>(ValidationFailure("Already at root directory"));
  auto checking = runFileWork(parent, [parent] { return QFileInfo(parent).isDir(); });
  const FileWorkResult<bool> exists = co_await std::move(checking);
  if (exists.isLeft()) co_return failure<QString>(CacheFailure(exists.leftValue().message()));
  if (exists.rightValue()) co_return success(parent);
  co_return failure<QString>(ValidationFailure("Parent directory does not exist"));
}

}  // namespace kv
