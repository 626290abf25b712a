#include "features/firmware_management/domain/utils/firmware_file_name.h"

#include <QByteArray>
#include <QUrl>
#include <cctype>

namespace kv {

namespace {

constexpr const char* kDefaultFileName = "firmware.bin";

bool holdsPercentEscape(const std::string& name) {
  for (std::size_t i = 0; i + 2 < name.size(); ++i) {
    if (name[i] == '%' && std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool isSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return !holdsPercentEscape(name);
}

std::optional<std::string> firmwareFileNameFromUrl(const std::string& url) {
  // The encoded path, so that an encoded "/" stays inside its segment until it is decoded.
  const QString path = QUrl(QString::fromStdString(url)).path(QUrl::FullyEncoded);
  if (path.isEmpty() || path == QLatin1String("/")) return kDefaultFileName;
  const QString segment = path.mid(path.lastIndexOf('/') + 1);
  const std::string name = QByteArray::fromPercentEncoding(segment.toUtf8()).toStdString();
  if (!isSafeFileName(name)) return std::nullopt;
  return name;
}

}  // namespace kv
