#include "core/widgets/image_painter.h"

#include <QPainter>

namespace kv {

void ImagePainter::paint(QPainter& canvas, const QSizeF& size) const {
  const QRectF area(QPointF(0, 0), size);
  if (!picture_ || picture_->isNull()) {
    canvas.fillRect(area, Qt::black);
    return;
  }
  const QRectF source(QPointF(0, 0), QSizeF(picture_->size()));
  canvas.drawImage(TextureView::fittedRect(source.size(), area, fit_), *picture_, source);
}

}  // namespace kv
