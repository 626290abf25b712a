#include "presentation/widgets/common/value_box_edit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>

namespace kv {

ValueBoxEdit::ValueBoxEdit(QLineEdit* box, std::function<void()> apply, std::function<void()> ended)
    : QObject(box), box_(box), apply_(std::move(apply)), ended_(std::move(ended)) {
  box_->installEventFilter(this);
  connect(box_, &QLineEdit::textEdited, this, [this]() {
    if (!acceptsInput_) return;
    setEditing(true);
    typed_ = true;
  });
  // Not editingFinished: the box emits it again on the next focus loss once the row has put a
  // restored or clamped value into it.
  connect(box_, &QLineEdit::returnPressed, this, [this]() {
    if (acceptsInput_) finish();
  });
}

ValueBoxEdit::~ValueBoxEdit() { setEditing(false); }

void ValueBoxEdit::setAcceptsInput(bool accepts) {
  acceptsInput_ = accepts;
  box_->setReadOnly(!accepts);
  box_->setFocusPolicy(accepts ? Qt::StrongFocus : Qt::NoFocus);
  if (!accepts) {
    setEditing(false);
    typed_ = false;
  }
}

void ValueBoxEdit::setEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (editing) {
    app->installEventFilter(this);
  } else {
    app->removeEventFilter(this);
  }
}

bool ValueBoxEdit::isOutsideBox(QObject* watched) const {
  // The press reaches the window first, then the widget under the pointer: only the widget counts.
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // The box's own context menu is no click outside.
  if (widget->window()->windowType() == Qt::Popup) return false;
  return widget != box_ && !box_->isAncestorOf(widget);
}

bool ValueBoxEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_ && acceptsInput_) {
    // A press anywhere outside the box ends the edit, as leaving the box does.
    if (event->type() == QEvent::MouseButtonPress && editing_ && isOutsideBox(watched)) finish();
  } else if (watched == box_ && acceptsInput_) {
    // A click starts an edit; a focus that comes back with the window does not.
    if (event->type() == QEvent::MouseButtonPress) setEditing(true);
    // Leaving the box ends the edit, except for the box's own context menu.
    if (event->type() == QEvent::FocusOut && editing_ &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      finish();
    }
  }
  return QObject::eventFilter(watched, event);
}

void ValueBoxEdit::finish() {
  const bool typed = typed_;
  typed_ = false;
  if (typed && apply_) apply_();
  setEditing(false);
  if (ended_) ended_();
}

}  // namespace kv
