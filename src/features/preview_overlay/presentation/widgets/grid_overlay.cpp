/*
 * Paints the chosen grid over the widget's whole area. The shapes are computed anew from the
 * current size on each paint, so a resize needs no stored geometry.
 */
#include "features/preview_overlay/presentation/widgets/grid_overlay.h"

#include <QPainter>
#include <QPen>

#include "features/preview_overlay/domain/utils/grid_geometry.h"

namespace kv {

GridOverlay::GridOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a background fill, the picture under the overlay stays visible between the lines.
  setAttribute(Qt::WA_NoSystemBackground);
}

QColor GridOverlay::lineColor() {
  QColor color(Qt::white);
  color.setAlphaF(0.7);
  return color;
}

void GridOverlay::setGridType(GridType type) {
  // The same type again asks for no repaint.
  if (type == gridType_) return;
  gridType_ = type;
  update();
}

void GridOverlay::paintEvent(QPaintEvent*) {
  if (gridType_ == GridType::off) return;
  const GridShapes shapes = gridShapes(gridType_, width(), height());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(lineColor(), kStrokeWidth));
  // With no brush the square is an outline and its inside stays clear.
  painter.setBrush(Qt::NoBrush);
  for (const GridLine& line : shapes.lines) painter.drawLine(QPointF(line.x1, line.y1), QPointF(line.x2, line.y2));
  if (shapes.outline) {
    const GridRect& r = *shapes.outline;
    painter.drawRect(QRectF(r.x, r.y, r.width, r.height));
  }
}

}  // namespace kv
