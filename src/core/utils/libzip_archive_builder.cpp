// The zip library (libkovira_zip.so): ZipArchiveBuilder over libzip.

#include <zip.h>

#include <deque>
#include <string>

#include "core/utils/zip_archive_builder.h"

namespace kv {

namespace {

std::string zipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

// Builds the archive in a memory buffer. Two references to the buffer source are in play: one
// passes to the archive when it opens, the other stays with this object so that finish() can read
// the result.
class LibzipArchiveBuilder : public ZipArchiveBuilder {
 public:
  // Null archive_ with the reason in `error` when the archive cannot be started.
  explicit LibzipArchiveBuilder(std::string& error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    buffer_ = zip_source_buffer_create(nullptr, 0, 0, &zipError);
    if (!buffer_) {
      error = zipErrorText(&zipError);
      zip_error_fini(&zipError);
      return;
    }
    // The buffer outlives the archive so that its bytes can be read after closing.
    zip_source_keep(buffer_);
    archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &zipError);
    if (!archive_) {
      error = zipErrorText(&zipError);
      // A failed open does not take over the source, so both references, from creation and from
      // zip_source_keep, are released here.
      zip_source_free(buffer_);
      zip_source_free(buffer_);
      buffer_ = nullptr;
    }
    zip_error_fini(&zipError);
  }

  ~LibzipArchiveBuilder() override {
    // Only an archive that was never finished is still set here; discarding it drops its reference
    // to the buffer, and the next line drops this object's own.
    if (archive_) zip_discard(archive_);
    if (buffer_) zip_source_free(buffer_);
  }

  bool started() const { return archive_ != nullptr; }

  bool addEntry(const QString& name, QByteArray bytes, std::string& error) override {
    if (!archive_) {
      error = "Zip archive already finished";
      return false;
    }
    // libzip does not copy the bytes and reads them only in zip_close, so they must stay in place
    // until then. A deque does not move its elements when it grows at the end.
    contents_.push_back(std::move(bytes));
    const QByteArray& data = contents_.back();
    zip_source_t* source = zip_source_buffer(archive_, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
    if (!source) {
      error = "Cannot add " + name.toStdString() + ": " + zip_strerror(archive_);
      return false;
    }
    const QByteArray utf8Name = name.toUtf8();
    // On success the archive owns the source; on failure it still belongs to the caller and is
    // freed below. Without an overwrite flag, a name already in the archive is such a failure.
    const zip_int64_t index = zip_file_add(archive_, utf8Name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      error = "Cannot add " + name.toStdString() + ": " + zip_strerror(archive_);
      return false;
    }
    if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
      error = "Cannot compress " + name.toStdString() + ": " + zip_strerror(archive_);
      return false;
    }
    return true;
  }

  QByteArray finish() override {
    if (!archive_) return {};
    zip_t* archive = archive_;
    // Cleared first, so that a later addEntry reports a finished archive, a second finish returns
    // empty and the destructor does not discard it again.
    archive_ = nullptr;
    if (zip_close(archive) != 0) {
      // A failed zip_close leaves the archive open, so it still has to be released.
      zip_discard(archive);
      return {};
    }
    contents_.clear();
    QByteArray out;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer_, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || stat.size == 0) return {};
    if (zip_source_open(buffer_) != 0) return {};
    out.resize(static_cast<qsizetype>(stat.size));
    const zip_int64_t read = zip_source_read(buffer_, out.data(), stat.size);
    zip_source_close(buffer_);
    // A short read returns nothing rather than a truncated archive.
    if (read != static_cast<zip_int64_t>(stat.size)) return {};
    return out;
  }

 private:
  zip_source* buffer_ = nullptr;
  zip* archive_ = nullptr;
  std::deque<QByteArray> contents_;  // kept alive until the archive is written
};

}  // namespace

}  // namespace kv

kv::ZipArchiveBuilder* kovira_create_zip_archive_builder(std::string* error) {
  // The constructor needs a string to write to, while `error` may be null. On success the caller
  // owns the returned builder.
  std::string reason;
  auto* builder = new kv::LibzipArchiveBuilder(reason);
  if (builder->started()) return builder;
  delete builder;
  if (error) *error = reason;
  return nullptr;
}
