#include "presentation/widgets/common/focus_mark.h"

#include <QPainter>
#include <QPen>

namespace kv::focus_mark {

void paint(QPainter& painter, const QRectF& area, const QColor& color) {
  const double offset = kInset + kWidth / 2;  // the line's middle
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(color, kWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.adjusted(offset, offset, -offset, -offset));
  painter.restore();
}

}  // namespace kv::focus_mark
