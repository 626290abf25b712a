#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

namespace kv {

class ZipArchiveBuilder;

// An in-memory ZIP archive: named entries of bytes, deflated, with UTF-8 names. The archive is
// built by the zip library (libkovira_zip.so, beside the executable), loaded by the first writer,
// so that start-up maps neither libzip nor what it links.
// Not thread-safe; one writer per archive.
class ZipArchiveWriter {
 public:
  static constexpr const char* kLibraryFileName = "libkovira_zip.so";

  // Throws kv::Exception when the archive cannot be started (also when the library cannot be
  // loaded).
  explicit ZipArchiveWriter(const std::string& libraryFileName = kLibraryFileName);
  ~ZipArchiveWriter();
  ZipArchiveWriter(const ZipArchiveWriter&) = delete;
  ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

  // Adds an entry; throws kv::Exception when it cannot be added or after finish().
  void addEntry(const QString& name, QByteArray bytes);
  // Completes the archive and gives its bytes; empty when it could not be written or holds
  // no entry. The writer takes no entries afterwards.
  QByteArray finish();

 private:
  std::unique_ptr<ZipArchiveBuilder> builder_;
};

}  // namespace kv
