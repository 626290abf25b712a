#pragma once

// The routing configuration files shipped with the application, and the private copy that the
// camera SDK is given to load.

#include <QString>
#include <vector>

namespace kv {

struct RouteConfigFile {
  QString shownName;  // the file name; its path inside the folder when another file has that name
  QString path;       // the file itself
  QString assetKey;   // "assets/route_config/" + its path inside the folder

  bool operator==(const RouteConfigFile&) const = default;
};

class RouteConfigFiles {
 public:
  // The "assets/route_config" folder beside the executable.
  static QString defaultFolder();

  // Every ".yaml" or ".yml" file in `folder` and its subfolders, sorted by shown name (code-unit
  // order). Empty when the folder is missing. Throws kv::Exception when it cannot be read.
  static std::vector<RouteConfigFile> list(const QString& folder);

  // Copies `sourcePath` under its own file name into a new folder inside `parent` (made when
  // missing) that only its owner can enter. Returns the copy's path; removeCopy() removes it with
  // its folder. Throws kv::Exception when reading or writing fails (nothing is left then), or when
  // the source is not a regular file of at most BoundedDocumentReader::kMaxDocumentBytes. Blocks
  // on the file system.
  static QString copyToPrivateFolder(const QString& sourcePath, const QString& parent);
  // Removes a copy made by copyToPrivateFolder and its folder. Blocks on the file system.
  static void removeCopy(const QString& copyPath);
};

}  // namespace kv
