#include "presentation/widgets/common/focus_mark.h"

#include <QPainter>
#include <QPen>

namespace kv::focus_mark {

QRectF lineRect(const QRectF& area) {
  const double offset = kInset + kWidth / 2;
  return area.adjusted(offset, offset, -offset, -offset);
}

void paint(QPainter& painter, const QRectF& area, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(color, kWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(lineRect(area));
  painter.restore();
}

}  // namespace kv::focus_mark
