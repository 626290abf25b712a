#pragma once

#include <QByteArray>
#include <QString>
#include <deque>

struct zip;
struct zip_source;

namespace kv {

// An in-memory ZIP archive: named entries of bytes, deflated, with UTF-8 names.
// Not thread-safe; one writer per archive.
class ZipArchiveWriter {
 public:
  // Throws kv::Exception when the archive cannot be started.
  ZipArchiveWriter();
  ~ZipArchiveWriter();
  ZipArchiveWriter(const ZipArchiveWriter&) = delete;
  ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

  // Adds an entry; throws kv::Exception when it cannot be added or after finish().
  void addEntry(const QString& name, QByteArray bytes);
  // Completes the archive and gives its bytes; empty when it could not be written or holds
  // no entry. The writer takes no entries afterwards.
  QByteArray finish();

 private:
  zip_source* buffer_ = nullptr;
  zip* archive_ = nullptr;
  std::deque<QByteArray> contents_;  // kept alive until the archive is written
};

}  // namespace kv
