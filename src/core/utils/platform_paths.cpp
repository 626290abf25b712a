/*
 * Builds the application's paths from HOME, the build kind and the platform's documents folder.
 * The data path leads to the build path, and that to the log and profiles paths, so a missing HOME
 * fails them all with the same exception. The downloads path and the desktop media path start from
 * the documents folder instead and take its parent as text. Between calls only the test locator
 * and the last logged log folder are kept.
 */
#include "core/utils/platform_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/config/build_constants.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/platform_utils.h"

namespace kv {

namespace {

constexpr const char kTag[] = "PlatformPaths";

// No lock guards the locator, so it has to be set while no other thread asks for a path.
std::function<QString()>& documentsLocator() {
  static std::function<QString()> locator;
  return locator;
}

std::optional<QString> environmentFolder(const char* name) {
  QString value = qEnvironmentVariable(name);
  // A variable set to empty text counts as unset. Otherwise join would skip an empty HOME and
  // return a path relative to the working directory.
  if (value.isEmpty()) return std::nullopt;
  return value;
}

QString requireHome() {
  auto home = environmentFolder("HOME");
  if (!home) throw Exception("HOME environment variable not found");
  return *home;
}

// The platform's documents folder; empty when it cannot give one.
QString platformDocumentsDirectory() {
  if (auto& locator = documentsLocator()) return locator();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void createDirectories(const QString& path) { std::filesystem::create_directories(path.toStdString()); }

// True the first time `path` is given, and whenever it differs from the one given before: a path
// asked for often (the log folder) is logged once, not on every call.
bool isNewLogFolder(const QString& path) {
  static std::mutex mutex;
  static QString last;
  // Comparing and storing under one lock lets two threads that bring the same new path log it
  // once.
  std::lock_guard lock(mutex);
  if (path == last) return false;
  last = path;
  return true;
}

}  // namespace

QString PlatformPaths::join(const QStringList& parts) {
  QString result;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    // An absolute part discards what was joined before it: "/a", "/b", "c" gives "/b/c".
    if (part.startsWith('/') || result.isEmpty()) {
      result = part;
    } else {
      if (!result.endsWith('/')) result += '/';
      result += part;
    }
  }
  return result;
}

QString PlatformPaths::parentOf(const QString& path) {
  // Trailing slashes go first, or "/a/b/" would give "/a/b". A lone "/" is kept and becomes its
  // own parent.
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
  qsizetype slash = trimmed.lastIndexOf('/');
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return trimmed.left(slash);
}

QString PlatformPaths::nearestExistingDirectory(const QString& path) {
  QString folder = path;
  while (!QFileInfo(folder).isDir()) {
    const QString parent = parentOf(folder);
    // parentOf returns "/" and "." unchanged, so this ends the walk when not even the last parent
    // is a folder.
    if (parent == folder) break;
    folder = parent;
  }
  return folder;
}

QString PlatformPaths::dataDirectoryPath() {
  return join({requireHome(), build::kLocalFolder, build::kShareFolder, build::kDataFolderName});
}

QString PlatformPaths::buildDirectoryPath() {
  return join(
      {dataDirectoryPath(), PlatformUtils::isElinuxBuild() ? build::kElinuxBuildFolder : build::kDesktopBuildFolder});
}

QString PlatformPaths::getLogDirectoryPath() {
  QString path = join({buildDirectoryPath(), build::kLogFolderName});
  if (isNewLogFolder(path)) devLogInfo("PlatformPaths: Log directory path determined as: " + path.toStdString(), kTag);
  return path;
}

QString PlatformPaths::getProfilesFilePath() {
  QString folder = buildDirectoryPath();
  // The folder exists before the path is returned, so a caller can create the file at once; a
  // failed creation throws instead.
  if (!QFileInfo(folder).isDir()) createDirectories(folder);
  QString path = join({folder, build::kProfilesFileName});
  devLogInfo("PlatformPaths: Profiles file path determined as: " + path.toStdString(), kTag);
  return path;
}

QString PlatformPaths::getDefaultMediaDirectoryPath() {
  QString path = PlatformUtils::isElinuxBuild()
                     ? requireHome()
                     : join({parentOf(getApplicationDocumentsDirectoryWithFallback()), QStringLiteral("Pictures")});
  devLogInfo("PlatformPaths: Default media directory path determined as: " + path.toStdString(), kTag);
  return path;
}

QString PlatformPaths::getDownloadsDirectoryWithFallback() {
  QString documents = platformDocumentsDirectory();
  if (documents.isEmpty()) {
    devLogWarning("Could not determine Downloads directory, falling back to home directory", kTag);
  } else {
    // Downloads is looked for beside the documents folder: "/home/u/Documents" leads to
    // "/home/u/Downloads". A link to a folder passes the isDir test too.
    QString downloads = parentOf(documents) + QStringLiteral("/Downloads");
    if (QFileInfo(downloads).isDir()) return downloads;
    devLogWarning("Downloads directory does not exist, falling back to home directory", kTag);
  }
  // HOME wins when both variables are set, and neither folder is checked for existence.
  if (auto home = environmentFolder("HOME")) return *home;
  if (auto profile = environmentFolder("USERPROFILE")) return *profile;
  throw Exception(
      "Unable to determine Downloads directory: Downloads folder not found and HOME/USERPROFILE environment variable "
      "not found");
}

QString PlatformPaths::getApplicationDocumentsDirectoryWithFallback() {
  QString documents = platformDocumentsDirectory();
  // A path the platform names is returned even when no folder exists there.
  if (!documents.isEmpty()) return documents;
  devLogWarning("Documents directory not available, falling back to home directory", kTag);
  if (auto home = environmentFolder("HOME")) return *home;
  if (auto profile = environmentFolder("USERPROFILE")) return *profile;
  throw Exception(
      "Unable to determine documents directory: getApplicationDocumentsDirectory failed and HOME/USERPROFILE "
      "environment variable not found");
}

void PlatformPaths::setDocumentsDirectoryLocatorForTesting(std::function<QString()> locator) {
  // An empty function tests false in platformDocumentsDirectory, which then asks QStandardPaths
  // again.
  documentsLocator() = std::move(locator);
}

}  // namespace kv
