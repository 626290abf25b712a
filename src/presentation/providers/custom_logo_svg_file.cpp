#include "presentation/providers/custom_logo_svg_file.h"

#include <QFileInfo>

#include "core/utils/bounded_document_reader.h"

namespace kv {

CustomLogoSvgDocument readCustomLogoSvgFile(const QString& path) {
  if (!QFileInfo::exists(path)) return CustomLogoSvgDocument::missing();
  Either<std::string, QByteArray> read = BoundedDocumentReader::read(path);
  if (read.isLeft()) return CustomLogoSvgDocument::refused(QString::fromStdString(read.leftValue()));
  return CustomLogoSvgDocument::loaded(std::move(read.rightValue()));
}

}  // namespace kv
