#pragma once

// Reads a document from a file that the user picked or that a listed folder holds: only a
// regular file of a bounded size, so that a device, a FIFO or a file that never ends is refused
// instead of blocking or filling the memory.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <string>

#include "core/platform/either.h"

namespace kv {

class BoundedDocumentReader {
 public:
  // Far above any profile, routing or logo file.
  static constexpr qint64 kMaxDocumentBytes = 16 * 1024 * 1024;

  // The whole file, or why it was refused ("Not a regular file: <path>", "File is larger than
  // 16 MiB: <path>", "Cannot read <path>: <system error>"). The type is checked before the file is
  // opened, opening never blocks, and at most `maxBytes` + 1 bytes are read, also from a file
  // that grows meanwhile. It still waits for the file system: run it off the user-interface
  // thread where the caller can.
  static Either<std::string, QByteArray> read(const QString& path, qint64 maxBytes = kMaxDocumentBytes);
};

}  // namespace kv
