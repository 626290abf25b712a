#include "core/utils/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "core/platform/bounded_file_work.h"

namespace kv {

namespace {

std::string systemReason(int error) { return qt_error_string(error).toStdString(); }

// The file that a write to `path` replaces: the end of a chain of links, as QSaveFile takes it.
QString replacedFile(const QString& path) {
  QFileInfo info(path);
  int depth = 128;
  while (--depth > 0 && info.isSymLink()) info.setFile(info.symLinkTarget());
  return depth > 0 ? info.filePath() : path;
}

}  // namespace

int createUniqueFile(const QByteArray& prefix, unsigned mode, QByteArray* made) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray name = prefix;
    for (int i = 0; i < 6; ++i) name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (descriptor >= 0) {
      *made = std::move(name);
      return descriptor;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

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
  if (!temporary_.isEmpty()) return fail("The file is already open");
  target_ = QFile::encodeName(replacedFile(path_));
  struct stat old {};
  const bool replacing = ::stat(target_.constData(), &old) == 0 && S_ISREG(old.st_mode);
  // A file that may not be written is not replaced either.
  if (replacing && ::access(target_.constData(), W_OK) != 0) {
    return fail("Existing file " + path_.toStdString() + " is not writable");
  }
  descriptor_ = createUniqueFile(target_ + ".", 0666, &temporary_);
  if (descriptor_ < 0) return fail(systemReason(errno));
  // The new file keeps the old one's permissions; a failure leaves the default ones.
  if (replacing) (void)::fchmod(descriptor_, old.st_mode & 07777);
  return FileWriteResult::right({});
}

FileWriteResult AtomicFileWriter::append(QByteArrayView bytes) {
  if (error_) return FileWriteResult::left(*error_);
  if (descriptor_ < 0) return fail("The file is not open");
  fileWorkStepReached(FileWorkStep::write, path_);
  const char* next = bytes.data();
  int64_t left = bytes.size();
  // A write that takes only part of the bytes is repeated for the rest, so that a failure of the
  // disk is reported with the system's reason.
  while (left > 0) {
    const ssize_t written = ::write(descriptor_, next, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written < 0) return fail(systemReason(errno));
      return fail("Wrote only " + std::to_string(bytes.size() - left) + " of " + std::to_string(bytes.size()) +
                  " bytes");
    }
    next += written;
    left -= written;
    bytesWritten_ += written;
  }
  return FileWriteResult::right({});
}

FileWriteResult AtomicFileWriter::commit() {
  if (error_) return FileWriteResult::left(*error_);
  if (descriptor_ < 0) return fail("The file is not open");
  // A write that the disk refuses late shows in the sync or the close.
  if (::fsync(descriptor_) != 0) {
    const int syncError = errno;
    // EINVAL and EROFS: a file that cannot be synchronised at all.
    if (syncError != EINVAL && syncError != EROFS) return fail(systemReason(syncError));
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // The descriptor is gone after any close on Linux, also after EINTR.
  if (::close(descriptor) != 0 && errno != EINTR) return fail(systemReason(errno));
  const FileWorkCommit claim(path_);
  if (!claim.claimed()) return fail("The operation was given up before its file was put in place");
  if (::rename(temporary_.constData(), target_.constData()) != 0) return fail(systemReason(errno));
  temporary_.clear();
  return FileWriteResult::right({});
}

void AtomicFileWriter::cancel() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
  temporary_.clear();
}

int64_t AtomicFileWriter::writtenFileSize() const {
  struct stat written {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &written) != 0) return -1;
  return static_cast<int64_t>(written.st_size);
}

}  // namespace kv
