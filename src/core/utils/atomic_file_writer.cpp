#include "core/utils/atomic_file_writer.h"

#include <unistd.h>

#include <QSaveFile>
#include <cerrno>

namespace kv {

namespace {

// The device's reason, or `fallback` when it gives none.
std::string deviceReason(const QSaveFile& file, const std::string& fallback) {
  const std::string reason = file.errorString().toStdString();
  return reason.empty() || reason == "Unknown error" ? fallback : reason;
}

}  // namespace

FileWriteResult AtomicFileWriter::writeFile(const QString& path, QByteArrayView bytes) {
  AtomicFileWriter writer(path);
  if (auto opened = writer.open(); opened.isLeft()) return opened;
  if (auto appended = writer.append(bytes); appended.isLeft()) return appended;
  return writer.commit();
}

AtomicFileWriter::AtomicFileWriter(QString path) : path_(std::move(path)) {}

AtomicFileWriter::~AtomicFileWriter() { cancel(); }

FileWriteResult AtomicFileWriter::fail(std::string message) {
  cancel();
  error_ = FileWriteError{std::move(message)};
  return FileWriteResult::left(*error_);
}

FileWriteResult AtomicFileWriter::open() {
  if (error_) return FileWriteResult::left(*error_);
  if (file_) return fail("The file is already open");
  file_ = std::make_unique<QSaveFile>(path_);
  // Unbuffered: a buffered QSaveFile meets a failed write only in the flush inside commit(),
  // which then still renames the incomplete file over the old one and reports success.
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return fail(deviceReason(*file_, "The file cannot be created"));
  }
  return FileWriteResult::right({});
}

FileWriteResult AtomicFileWriter::append(QByteArrayView bytes) {
  if (error_) return FileWriteResult::left(*error_);
  if (!file_) return fail("The file is not open");
  const char* next = bytes.data();
  int64_t left = bytes.size();
  // A write that takes only part of the bytes is repeated for the rest, so that a failure of the
  // disk is reported with the system's reason.
  while (left > 0) {
    const int64_t written = file_->write(next, left);
    if (written <= 0) {
      return fail(deviceReason(*file_, "Wrote only " + std::to_string(bytes.size() - left) + " of " +
                                           std::to_string(bytes.size()) + " bytes"));
    }
    next += written;
    left -= written;
    bytesWritten_ += written;
  }
  return FileWriteResult::right({});
}

FileWriteResult AtomicFileWriter::commit() {
  if (error_) return FileWriteResult::left(*error_);
  if (!file_) return fail("The file is not open");
  if (!file_->flush()) return fail(deviceReason(*file_, "The file cannot be flushed"));
  // QSaveFile ignores a failed sync and a failed close; a write the disk refuses late shows here.
  if (::fsync(file_->handle()) != 0) {
    const int syncError = errno;
    // EINVAL and EROFS: a file that cannot be synchronised at all.
    if (syncError != EINVAL && syncError != EROFS) return fail(qt_error_string(syncError).toStdString());
  }
  if (!file_->commit()) {
    // The temporary file is already removed.
    const std::string reason = deviceReason(*file_, "The file cannot be put in place");
    file_.reset();
    return fail(reason);
  }
  file_.reset();
  return FileWriteResult::right({});
}

void AtomicFileWriter::cancel() {
  if (!file_) return;
  file_->cancelWriting();
  // The destructor removes the temporary file.
  file_.reset();
}

int64_t AtomicFileWriter::writtenFileSize() const { return file_ ? file_->size() : -1; }

}  // namespace kv
