#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace kv {

// An in-memory ZIP archive as the zip library (libkovira_zip.so) builds it: named entries of
// bytes, deflated, with UTF-8 names. It throws nothing: a failure comes back as false and a text.
class ZipArchiveBuilder {
 public:
  virtual ~ZipArchiveBuilder() = default;
  // False, with the reason in `error`, when the entry cannot be added.
  virtual bool addEntry(const QString& name, QByteArray bytes, std::string& error) = 0;
  // Completes the archive and gives its bytes; empty when it could not be written or holds no
  // entry. No entries are added afterwards.
  virtual QByteArray finish() = 0;
};

}  // namespace kv

// The zip library's entry: a new archive owned by the caller, or nullptr with the reason in `error`.
extern "C" kv::ZipArchiveBuilder* kovira_create_zip_archive_builder(std::string* error);
