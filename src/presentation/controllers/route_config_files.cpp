/*
 * Finds the YAML routing files below a folder and makes private copies of single files. Each copy
 * gets a folder of its own with a fixed name prefix, which ties copyToPrivateFolder() to
 * removeCopy(): the latter deletes a folder only when its name starts with that prefix.
 */
#include "presentation/controllers/route_config_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/bounded_document_reader.h"

namespace kv {

QString RouteConfigFiles::defaultFolder() {
  // applicationDirPath() needs an application object; without one the path is relative to the
  // working directory.
  const QString root = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
  return root + "/assets/route_config";
}

std::vector<RouteConfigFile> RouteConfigFiles::list(const QString& folder) {
  std::vector<RouteConfigFile> files;
  const QDir root(folder);
  // An empty path has to be caught here, as QDir takes it for the current directory.
  if (folder.isEmpty() || !root.exists()) return files;
  QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString name = it.fileName();
    if (!name.endsWith(".yaml") && !name.endsWith(".yml")) continue;
    const QString relative = root.relativeFilePath(path);
    files.push_back({name, path, "assets/route_config/" + relative});
  }
  // Two files of one name are told apart by their place in the folder.
  std::map<QString, int> counts;
  // Counting is finished before a name changes, so a/cam.yaml and b/cam.yaml both reach 2 and both
  // show their relative path.
  for (const auto& file : files) ++counts[file.shownName];
  for (auto& file : files) {
    if (counts[file.shownName] > 1) file.shownName = root.relativeFilePath(file.path);
  }
  // Sorted last because the renaming above changes the sort key.
  std::sort(files.begin(), files.end(),
            [](const RouteConfigFile& a, const RouteConfigFile& b) { return a.shownName < b.shownName; });
  return files;
}

QString RouteConfigFiles::copyToPrivateFolder(const QString& sourcePath, const QString& parent) {
  // Reading comes first, so an unreadable source creates no folder.
  Either<std::string, QByteArray> read = BoundedDocumentReader::read(sourcePath);
  if (read.isLeft()) throw Exception(read.leftValue());
  const QByteArray text = std::move(read.rightValue());
  if (!QDir().mkpath(parent)) throw Exception("Cannot create a private temporary folder in " + parent.toStdString());
  // mkdtemp: a new folder that only its owner can enter, one for each copy.
  QTemporaryDir folder(parent + "/route_config_XXXXXX");
  if (!folder.isValid())
    throw Exception("Cannot create a private temporary folder: " + folder.errorString().toStdString());
  const QString target = folder.filePath(QFileInfo(sourcePath).fileName());
  if (auto written = AtomicFileWriter::writeFile(target, text); written.isLeft()) {
    throw Exception("Cannot write " + target.toStdString() + ": " + written.leftValue().message);
  }
  // Until this call the destructor of folder deletes it, which cleans up when the write above
  // throws.
  folder.setAutoRemove(false);
  return target;
}

void RouteConfigFiles::removeCopy(const QString& copyPath) {
  const QString folder = QFileInfo(copyPath).absolutePath();
  // The prefix must match the template in copyToPrivateFolder(); for /tmp/cfg/a.yaml the name is
  // cfg, and nothing is deleted.
  if (!QFileInfo(folder).fileName().startsWith("route_config_")) return;  // never anything but a copy's own folder
  QDir(folder).removeRecursively();
}

}  // namespace kv
