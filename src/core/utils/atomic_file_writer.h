#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/either.h"

class QSaveFile;

namespace kv {

// Why a file was not written. The file at the path is as it was before.
struct FileWriteError {
  // The system's reason, for example "No space left on device".
  std::string message;
  bool operator==(const FileWriteError&) const = default;
};

using FileWriteResult = Either<FileWriteError, Unit>;

// Replaces a file with new content all at once or not at all. The bytes go unbuffered into a
// temporary file beside the target, so that every failed write is seen when it happens (a full
// disk, a file size limit); each write must take all of its bytes, the data must reach the disk,
// and only then is the temporary file renamed over the old one. On any failure the writer
// cancels: the old file stays as it was and no temporary file is left. UI thread or one thread
// per writer.
class AtomicFileWriter {
 public:
  // Writes the whole of `bytes` to `path`.
  static FileWriteResult writeFile(const QString& path, QByteArrayView bytes);

  explicit AtomicFileWriter(QString path);
  // Cancels what was not committed.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. The folder must exist.
  FileWriteResult open();
  // Appends all of `bytes`. After a failure every later call gives that failure again.
  FileWriteResult append(QByteArrayView bytes);
  // Puts what was written in place of the old file.
  FileWriteResult commit();
  // Drops what was written; the old file stays.
  void cancel();

  const QString& path() const { return path_; }
  int64_t bytesWritten() const { return bytesWritten_; }
  // The length of the temporary file as the file system sees it; -1 when it is not open.
  int64_t writtenFileSize() const;

 private:
  FileWriteResult fail(std::string message);

  QString path_;
  std::unique_ptr<QSaveFile> file_;
  int64_t bytesWritten_ = 0;
  std::optional<FileWriteError> error_;
};

}  // namespace kv
