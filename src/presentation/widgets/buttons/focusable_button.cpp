#include "presentation/widgets/buttons/focusable_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "presentation/widgets/common/focus_mark.h"

namespace kv {

FocusableButton::FocusableButton(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

void FocusableButton::updateFocusPolicy() { setFocusPolicy(isActionable() ? Qt::TabFocus : Qt::NoFocus); }

void FocusableButton::paintFocusMark(QPainter& painter) const {
  if (hasFocus()) focus_mark::paint(painter, focusMarkArea(), focusMarkColor());
}

void FocusableButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && isActionable()) {
    if (!event->isAutoRepeat()) click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

bool takesClicks(const QAbstractButton* button) {
  if (!button || !button->isEnabled()) return false;
  if (auto* themed = qobject_cast<const FocusableButton*>(button)) return themed->isActionable();
  return true;
}

}  // namespace kv
