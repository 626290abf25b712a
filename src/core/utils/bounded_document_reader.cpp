#include "core/utils/bounded_document_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace kv {
namespace {

using DocumentRead = Either<std::string, QByteArray>;

constexpr qint64 kDocumentChunkBytes = 64 * 1024;

std::string documentLimitText(qint64 maxBytes) {
  constexpr qint64 mebibyte = 1024 * 1024;
  if (maxBytes >= mebibyte && maxBytes % mebibyte == 0) return std::to_string(maxBytes / mebibyte) + " MiB";
  return std::to_string(maxBytes) + (maxBytes == 1 ? " byte" : " bytes");
}

DocumentRead refusedDocument(std::string why) { return DocumentRead::left(std::move(why)); }

DocumentRead unreadableDocument(const QString& path, int error) {
  return refusedDocument("Cannot read " + path.toStdString() + ": " + qt_error_string(error).toStdString());
}

DocumentRead notRegularDocument(const QString& path) {
  return refusedDocument("Not a regular file: " + path.toStdString());
}

DocumentRead oversizedDocument(const QString& path, qint64 maxBytes) {
  return refusedDocument("File is larger than " + documentLimitText(maxBytes) + ": " + path.toStdString());
}

// Closes the descriptor when the read ends.
struct DocumentDescriptor {
  int fd = -1;
  ~DocumentDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Either<std::string, QByteArray> BoundedDocumentReader::read(const QString& path, qint64 maxBytes) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return unreadableDocument(path, errno);
  if (!S_ISREG(info.st_mode)) return notRegularDocument(path);
  if (info.st_size > maxBytes) return oversizedDocument(path, maxBytes);

  // Non-blocking, should the file have been replaced by a FIFO since the check.
  DocumentDescriptor file;
  do {
    file.fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return unreadableDocument(path, errno);
  if (::fstat(file.fd, &info) != 0) return unreadableDocument(path, errno);
  if (!S_ISREG(info.st_mode)) return notRegularDocument(path);

  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(std::min<qint64>(info.st_size, maxBytes) + 1));
  qint64 total = 0;
  while (total <= maxBytes) {
    const qint64 wanted = std::min<qint64>(kDocumentChunkBytes, maxBytes + 1 - total);
    bytes.resize(static_cast<qsizetype>(total + wanted));
    const ssize_t got = ::read(file.fd, bytes.data() + total, static_cast<size_t>(wanted));
    if (got < 0) {
      if (errno == EINTR) continue;
      return unreadableDocument(path, errno);
    }
    if (got == 0) break;
    total += got;
  }
  if (total > maxBytes) return oversizedDocument(path, maxBytes);
  bytes.resize(static_cast<qsizetype>(total));
  return DocumentRead::right(std::move(bytes));
}

}  // namespace kv
