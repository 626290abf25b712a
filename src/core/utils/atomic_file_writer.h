#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>

#include "core/platform/either.h"

namespace kv {

// Why a file was not written. The file at the path is as it was before.
struct FileWriteError {
  // The system's reason, for example "No space left on device".
  std::string message;
  bool operator==(const FileWriteError&) const = default;
};

using FileWriteResult = Either<FileWriteError, Unit>;

// Replaces a file with new content all at once or not at all. The bytes go unbuffered into a
// temporary file beside the target (beside the file a link points to), so that every failed write
// is seen when it happens (a full disk, a file size limit); each write must take all of its bytes,
// the data must reach the disk, the file is closed, and only then is it renamed over the old one,
// which keeps the old file's permissions. On a file work pool thread the rename takes a
// FileWorkCommit: an operation whose caller was told of a time-out renames nothing. On any failure
// the writer cancels: the old file stays as it was and no temporary file is left. UI thread or
// one thread per writer.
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
  // The file that is replaced: path_ with its links followed.
  QByteArray target_;
  // The temporary file; empty when there is none.
  QByteArray temporary_;
  int descriptor_ = -1;
  int64_t bytesWritten_ = 0;
  std::optional<FileWriteError> error_;
};

// Creates a new file named `prefix` followed by six random letters and digits, with `mode` less the
// process's umask; its descriptor (close-on-exec) and its name in *made, or -1 with errno set.
int createUniqueFile(const QByteArray& prefix, unsigned mode, QByteArray* made);

}  // namespace kv
