#include "presentation/widgets/common/focus_mark_ring.h"

#include <QEvent>
#include <QPainter>

#include "presentation/widgets/common/focus_mark.h"

namespace kv {

static_assert(FocusMarkRing::kReach == FocusMarkRing::kGap + focus_mark::kInset + focus_mark::kWidth);

FocusMarkRing::FocusMarkRing(QWidget* control, std::function<QColor()> color)
    : QWidget(control ? control->parentWidget() : nullptr), control_(control), color_(std::move(color)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  if (!control) return;
  connect(control, &QObject::destroyed, this, [this] { delete this; });
  control->installEventFilter(this);
  watchAncestors();
}

FocusMarkRing::~FocusMarkRing() {
  if (control_) control_->removeEventFilter(this);
  for (const QPointer<QWidget>& ancestor : watched_) {
    if (ancestor) ancestor->removeEventFilter(this);
  }
}

void FocusMarkRing::watchAncestors() {
  for (const QPointer<QWidget>& ancestor : watched_) {
    if (ancestor) ancestor->removeEventFilter(this);
  }
  watched_.clear();
  if (!control_) return;
  for (QWidget* up = control_->parentWidget(); up; up = up->parentWidget()) {
    up->installEventFilter(this);
    watched_.emplace_back(up);
    if (up->isWindow()) break;
  }
}

bool FocusMarkRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      if (watched == control_) watchAncestors();
      follow();
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      follow();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void FocusMarkRing::follow() {
  if (!control_ || !control_->isVisible() || !control_->hasFocus()) {
    hide();
    return;
  }
  QWidget* host = nullptr;
  QRect area;
  for (QWidget* up = control_->parentWidget(); up; up = up->parentWidget()) {
    host = up;
    area = QRect(control_->mapTo(up, QPoint(0, 0)), control_->size()).adjusted(-kReach, -kReach, kReach, kReach);
    if (up->rect().contains(area) || up->isWindow()) break;
  }
  if (!host) {
    hide();
    return;
  }
  if (parentWidget() != host) setParent(host);
  setGeometry(area);
  raise();
  show();
  update();
}

void FocusMarkRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  focus_mark::paint(painter, QRectF(rect()), color_ ? color_() : QColor(Qt::white));
}

}  // namespace kv
