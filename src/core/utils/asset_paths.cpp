#include "core/utils/asset_paths.h"

#include <QCoreApplication>

namespace kv {

QString AssetPaths::root() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QStringLiteral(".");
}

QString AssetPaths::filePath(const QString& relativePath) { return root() + '/' + relativePath; }

}  // namespace kv
