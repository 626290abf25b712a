#pragma once

// Files that a picker lists but that hold no document: a regular file one byte over the document
// limit, a FIFO and a symbolic link to /dev/zero.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/utils/bounded_document_reader.h"

namespace kvtest {

// A FIFO with a writer waiting to connect: code that wrongly opens it for reading gets `content`
// (at most a pipe's buffer) and the end of the stream at once instead of hanging the test. The
// writer is released when the object ends.
class FifoWithWriter {
 public:
  explicit FifoWithWriter(QString path, QByteArray content = QByteArray())
      : path_(QFile::encodeName(path).toStdString()) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (!made_) return;
    writer_ = std::thread([path = path_, content = std::move(content)] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      if (!content.isEmpty()) (void)!::write(fd, content.constData(), static_cast<size_t>(content.size()));
      ::close(fd);
    });
  }
  ~FifoWithWriter() {
    if (!made_) return;
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (reader >= 0) ::close(reader);
  }
  FifoWithWriter(const FifoWithWriter&) = delete;
  FifoWithWriter& operator=(const FifoWithWriter&) = delete;
  bool isMade() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  std::thread writer_;
};

struct HostileFile {
  std::string what;
  QString path;
  std::string refusal;  // what the bounded reader says of it
};

// The three files in `folder`, named "<stem>.<extension>"; `fifos` keeps the FIFO's writer.
inline std::vector<HostileFile> makeHostileFiles(const QString& folder, const QString& extension,
                                                 std::vector<std::unique_ptr<FifoWithWriter>>& fifos) {
  const QString large = folder + "/large." + extension;
  QFile file(large);
  if (file.open(QIODevice::WriteOnly)) file.resize(kv::BoundedDocumentReader::kMaxDocumentBytes + 1);  // sparse
  file.close();
  const QString fifo = folder + "/fifo." + extension;
  fifos.push_back(std::make_unique<FifoWithWriter>(fifo));
  const QString zero = folder + "/zero." + extension;
  QFile::link("/dev/zero", zero);
  return {
      {"over the limit", large, "File is larger than 16 MiB: " + large.toStdString()},
      {"FIFO", fifo, "Not a regular file: " + fifo.toStdString()},
      {"link to /dev/zero", zero, "Not a regular file: " + zero.toStdString()},
  };
}

}  // namespace kvtest
