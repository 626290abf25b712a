#pragma once

// The user's logo SVG file as read from the disk: a regular file of at most 16 MiB, read whole.

#include <QByteArray>
#include <QString>
#include <functional>

namespace kv {

struct CustomLogoSvgDocument {
  enum class Status { loading, loaded, missing, refused };

  Status status = Status::loading;
  QByteArray bytes;  // the file, when loaded
  QString refusal;   // why it was not read, when refused ("File is larger than 16 MiB: <path>", ...)

  bool isFinished() const { return status != Status::loading; }

  static CustomLogoSvgDocument loaded(QByteArray bytes) { return {Status::loaded, std::move(bytes), QString()}; }
  static CustomLogoSvgDocument missing() { return {Status::missing, QByteArray(), QString()}; }
  static CustomLogoSvgDocument refused(QString why) { return {Status::refused, QByteArray(), std::move(why)}; }
};

// Reads one logo file; blocks on the file system, so it runs on a pool thread.
using CustomLogoSvgReader = std::function<CustomLogoSvgDocument(const QString& path)>;

// Missing when nothing is at the path; refused with the bounded reader's reason when it is no
// regular file, is larger than 16 MiB or cannot be read.
CustomLogoSvgDocument readCustomLogoSvgFile(const QString& path);

}  // namespace kv
