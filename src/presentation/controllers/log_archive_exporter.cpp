/*
 * Packs log files into one zip, held whole in memory until it is complete and then handed to a
 * single atomic write. The steps share no state: defaultValues() proposes a destination,
 * findLogFiles() picks the sources, and writeArchive() takes both as arguments. Failures in
 * writeArchive() surface as exceptions, while defaultValues() falls back to an empty location and
 * a bare name.
 */
#include "presentation/controllers/log_archive_exporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/zip_archive_writer.h"

namespace kv {

LogExportDefaults LogArchiveExporter::defaultValues(const std::function<QString()>& documentsFolder,
                                                    const QDateTime& now) {
  try {
    const QString folder = documentsFolder ? documentsFolder() : QString();
    if (folder.isEmpty()) return {QString(), QString::fromLatin1(kBaseName)};
    // Windows file names cannot hold colons, so 14:07:09 becomes 14-07-09 below; left(19) caps the
    // stamp at the length of yyyy-MM-ddTHH:mm:ss.
    QString stamp = now.toLocalTime().toString("yyyy-MM-dd'T'HH:mm:ss").left(19);
    stamp.replace(':', '-');
    return {folder, QString::fromLatin1(kBaseName) + "_" + stamp + ".zip"};
  } catch (...) {
    return {QString(), QString::fromLatin1(kBaseName)};
  }
}

std::vector<QString> LogArchiveExporter::findLogFiles(const QString& folder) {
  std::vector<QString> files;
  // QDir reads an empty path as the current directory, which would otherwise be searched.
  if (folder.isEmpty()) return files;
  const QDir dir(folder);
  if (!dir.exists()) return files;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile()) continue;
    const QString name = entry.fileName();
    // The second test admits names that go on after the suffix, such as app.log.1; camera.LOG
    // fails both, since case counts.
    if (name.endsWith(".log") || name.contains("app.log")) files.push_back(dir.filePath(name));
  }
  return files;
}

QString LogArchiveExporter::archiveFileName(const QString& name) {
  return name.endsWith(".zip") ? name : name + ".zip";
}

bool LogArchiveExporter::isValidFileName(const QString& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\');
}

LogArchiveResult LogArchiveExporter::writeArchive(const std::vector<QString>& files, const QString& folder,
                                                  const QString& fileName) {
  // Checked before the folder is made, so a bad name leaves nothing on disk.
  if (!isValidFileName(fileName)) throw Exception("Invalid file name");
  if (!QDir(folder).exists()) {
    // A folder is made only for an export that its caller still waits for.
    const FileWorkCommit claim(folder);
    if (!claim.claimed()) throw Exception("The export was given up");
    if (!QDir().mkpath(folder)) throw Exception("Cannot create folder " + folder.toStdString());
  }

  LogArchiveResult result;
  ZipArchiveWriter writer;
  for (const QString& path : files) {
    const QFileInfo info(path);
    // Only regular files of the log folder itself, never what a link points to.
    if (info.isSymLink() || !info.isFile()) throw Exception("Not a log file: " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw Exception("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    // For /logs/app.log the last slash is at 5, so mid(6) yields app.log; without a slash the
    // index is -1 and mid(0) keeps the whole text.
    const QString entryName = path.mid(path.lastIndexOf('/') + 1);
    writer.addEntry(entryName, file.readAll());
    result.entryNames.push_back(entryName);
  }
  const QByteArray archive = writer.finish();
  // The target is first touched below, so a throw up to here leaves an older archive of that name
  // as it was.
  if (archive.isEmpty()) throw Exception("Failed to create zip archive");

  const QString target = (folder.endsWith('/') ? folder : folder + "/") + archiveFileName(fileName);
  if (auto written = AtomicFileWriter::writeFile(target, archive); written.isLeft()) {
    throw Exception("Cannot write " + target.toStdString() + ": " + written.leftValue().message);
  }
  result.path = target;
  result.bytes = archive.size();
  return result;
}

}  // namespace kv
