#pragma once

#include <QString>

namespace kv {

// Where the application's asset files are read from: the folder beside the executable that
// holds "assets".
class AssetPaths {
 public:
  static QString root();
  // root() + "/" + relativePath ("assets/firmware/...").
  static QString filePath(const QString& relativePath);
};

}  // namespace kv
