#include "core/utils/zip_archive_writer.h"

#include <zip.h>

#include <string>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

std::string zipErrorText(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

}  // namespace

ZipArchiveWriter::ZipArchiveWriter() {
  zip_error_t error;
  zip_error_init(&error);
  buffer_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer_) {
    const std::string text = zipErrorText(&error);
    zip_error_fini(&error);
    throw Exception("Cannot start zip archive: " + text);
  }
  // The buffer outlives the archive so that its bytes can be read after closing.
  zip_source_keep(buffer_);
  archive_ = zip_open_from_source(buffer_, ZIP_TRUNCATE, &error);
  if (!archive_) {
    const std::string text = zipErrorText(&error);
    zip_error_fini(&error);
    zip_source_free(buffer_);
    zip_source_free(buffer_);
    buffer_ = nullptr;
    throw Exception("Cannot start zip archive: " + text);
  }
  zip_error_fini(&error);
}

ZipArchiveWriter::~ZipArchiveWriter() {
  if (archive_) zip_discard(archive_);
  if (buffer_) zip_source_free(buffer_);
}

void ZipArchiveWriter::addEntry(const QString& name, QByteArray bytes) {
  if (!archive_) throw Exception("Zip archive already finished");
  contents_.push_back(std::move(bytes));
  const QByteArray& data = contents_.back();
  zip_source_t* source = zip_source_buffer(archive_, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
  if (!source) throw Exception("Cannot add " + name.toStdString() + ": " + zip_strerror(archive_));
  const QByteArray utf8Name = name.toUtf8();
  const zip_int64_t index = zip_file_add(archive_, utf8Name.constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    throw Exception("Cannot add " + name.toStdString() + ": " + zip_strerror(archive_));
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
    throw Exception("Cannot compress " + name.toStdString() + ": " + zip_strerror(archive_));
  }
}

QByteArray ZipArchiveWriter::finish() {
  if (!archive_) return {};
  zip_t* archive = archive_;
  archive_ = nullptr;
  if (zip_close(archive) != 0) {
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
  if (read != static_cast<zip_int64_t>(stat.size)) return {};
  return out;
}

}  // namespace kv
