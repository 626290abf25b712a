#include "presentation/widgets/dialogs/overlay_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kv {

OverlayDialog::OverlayDialog(QWidget* context, bool dismissOnBarrierClick)
    : QWidget(context ? context->window() : nullptr), dismissOnBarrierClick_(dismissOnBarrierClick) {
  setAttribute(Qt::WA_NoSystemBackground);
  panel_ = new QWidget(this);
  panel_->setObjectName("overlayDialogPanel");
  if (parentWidget()) {
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
  }
  hide();
}

void OverlayDialog::open() {
  open_ = true;
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  centrePanel();
  setFocus();
}

void OverlayDialog::closeDialog() {
  if (closing_) return;
  closing_ = true;
  open_ = false;
  hide();
  Q_EMIT closed();
  deleteLater();
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void OverlayDialog::mousePressEvent(QMouseEvent* event) {
  // Clicks on the panel's own children never reach here; this is the barrier.
  if (!panel_->geometry().contains(event->position().toPoint()) && dismissOnBarrierClick_) {
    dismissed();
    return;
  }
  event->accept();
}

void OverlayDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 138));  // black at 54 %
}

void OverlayDialog::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  centrePanel();
}

void OverlayDialog::centrePanel() {
  panel_->adjustSize();
  QRect geometry(QPoint(0, 0), panel_->sizeHint().expandedTo(panel_->minimumSize()));
  geometry.moveCenter(rect().center());
  panel_->setGeometry(geometry);
}

FieldFrame::FieldFrame(QWidget* field, QWidget* parent) : QWidget(parent), field_(field) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  field_->setParent(this);
  layout->addWidget(field_);
  field_->installEventFilter(this);
}

void FieldFrame::setBorder(double width, QColor color) {
  width_ = width;
  color_ = std::move(color);
  const int m = static_cast<int>(std::ceil(width_));
  layout()->setContentsMargins(m, m, m, m);
  update();
}

bool FieldFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    Q_EMIT focusChanged(event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

void FieldFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double half = width_ / 2;
  painter.setPen(QPen(color_, width_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace kv
