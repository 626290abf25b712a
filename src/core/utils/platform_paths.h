#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

// Where the application keeps its files. Every operation computes its answer afresh; those
// that need HOME and find it unset throw kv::Exception("HOME environment variable not found").
// Errors of the file system (creating a folder) reach the caller as std::filesystem errors.
class PlatformPaths {
 public:
  // <home>/.local/share/KoviraViewer/<linux|elinux>/logs (not created). Logged when it is first
  // determined and when it changes, not on every call.
  static QString getLogDirectoryPath();
  // <build folder>/profiles.json; creates the build folder with its parents.
  static QString getProfilesFilePath();
  // Embedded Linux: HOME. Desktop: the documents folder's parent joined with "Pictures".
  static QString getDefaultMediaDirectoryPath();
  // The documents folder's parent + "/Downloads" when it exists, else HOME, else USERPROFILE.
  static QString getDownloadsDirectoryWithFallback();
  // The platform's documents folder, else HOME, else USERPROFILE.
  static QString getApplicationDocumentsDirectoryWithFallback();

  // <home>/.local/share/KoviraViewer
  static QString dataDirectoryPath();
  // The data folder's "linux" or "elinux" subfolder.
  static QString buildDirectoryPath();

  // Joins parts with one separator between them, whatever they end with; an absolute part
  // starts over; empty parts are skipped. Nothing is normalised.
  static QString join(const QStringList& parts);
  // The parent folder's path, as text ("/a/b/" -> "/a", "/a" -> "/", "a" -> ".").
  static QString parentOf(const QString& path);
  // The path when a folder exists there, else its nearest parent that is an existing folder.
  static QString nearestExistingDirectory(const QString& path);

  // Test hook: replaces the platform's documents-folder lookup (empty text: not available).
  // An empty function restores the platform's lookup.
  static void setDocumentsDirectoryLocatorForTesting(std::function<QString()> locator);
};

}  // namespace kv
