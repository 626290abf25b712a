#include "presentation/widgets/dialogs/overlay_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "presentation/widgets/buttons/focusable_button.h"

namespace kv {

namespace {

bool isKeyEvent(const QEvent* event) {
  return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride;
}

// An event filter of the application that hands every event to one function.
class ApplicationWatch : public QObject {
 public:
  ApplicationWatch(std::function<bool(QObject*, QEvent*)> filter, QObject* parent)
      : QObject(parent), filter_(std::move(filter)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return filter_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> filter_;
};

}  // namespace

DialogKeyAction DialogKeyAction::pressing(QAbstractButton* button) {
  QPointer<QAbstractButton> pressed(button);
  return {[pressed] { return pressed && pressed->isVisible() && takesClicks(pressed); },
          [pressed] {
            if (pressed) pressed->click();
          }};
}

bool DialogKeyAction::run() const {
  if (!trigger || (available && !available())) return false;
  trigger();
  return true;
}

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

OverlayDialog::~OverlayDialog() { watchApplication(false); }

void OverlayDialog::watchApplication(bool watch) {
  delete applicationWatch_;
  applicationWatch_ = nullptr;
  if (watch && QCoreApplication::instance()) {
    applicationWatch_ = new ApplicationWatch(
        [this](QObject* watched, QEvent* event) { return filterApplicationEvent(watched, event); }, this);
  }
}

void OverlayDialog::open() {
  if (!open_) {
    focusBefore_ = QApplication::focusWidget();
    watchApplication(true);
  }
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
  watchApplication(false);
  // The keyboard goes back before the dialog hides, so that it does not move on to a control
  // the user never chose.
  QWidget* focused = QApplication::focusWidget();
  if (focused && (focused == this || isAncestorOf(focused))) {
    if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
      focusBefore_->setFocus(Qt::OtherFocusReason);
    } else if (parentWidget()) {
      parentWidget()->setFocus(Qt::OtherFocusReason);
    } else {
      focused->clearFocus();
    }
  }
  hide();
  Q_EMIT closed();
  deleteLater();
}

OverlayDialog* OverlayDialog::topmostIn(const QWidget* window) {
  if (!window) return nullptr;
  const QObjectList& children = window->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* dialog = qobject_cast<OverlayDialog*>(*it);
    if (dialog && dialog->isOpen() && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

bool OverlayDialog::isTopmost() const { return !parentWidget() || topmostIn(parentWidget()) == this; }

bool OverlayDialog::isBehind(const QWidget* widget) const {
  return widget && widget != this && widget->window() == window() && !isAncestorOf(widget);
}

QWidget* OverlayDialog::keyTarget() const {
  if (lastFocus_ && lastFocus_->isVisible() && lastFocus_->isEnabled() && isAncestorOf(lastFocus_)) return lastFocus_;
  return const_cast<OverlayDialog*>(this);
}

std::vector<QWidget*> OverlayDialog::tabChain() const {
  std::vector<QWidget*> chain;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
    if (!isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusProxy()) continue;
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    if (std::find(chain.begin(), chain.end(), w) == chain.end()) chain.push_back(w);
  }
  return chain;
}

bool OverlayDialog::focusNextPrevChild(bool next) {
  if (!isOpen() || !isVisible()) return QWidget::focusNextPrevChild(next);
  const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
  const std::vector<QWidget*> chain = tabChain();
  if (chain.empty()) {
    setFocus(reason);
    return true;
  }
  const auto n = static_cast<std::ptrdiff_t>(chain.size());
  const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
  std::ptrdiff_t index = next ? 0 : n - 1;
  if (at != chain.end()) index = ((at - chain.begin()) + (next ? 1 : n - 1)) % n;
  chain[static_cast<size_t>(index)]->setFocus(reason);
  return true;
}

void OverlayDialog::keyPressEvent(QKeyEvent* event) {
  // Every key that reaches the dialog ends here: none goes on to the page behind it.
  event->accept();
  if (event->isAutoRepeat()) return;
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return;
  if (key == Qt::Key_Escape) {
    cancelAction_.run();
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    mainAction_.run();
  }
}

void OverlayDialog::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool OverlayDialog::filterApplicationEvent(QObject* watched, QEvent* event) {
  const bool focusIn = event->type() == QEvent::FocusIn;
  if ((!focusIn && !isKeyEvent(event)) || !open_ || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (focusIn) {
    if (isAncestorOf(widget)) {
      lastFocus_ = widget;
      return false;
    }
    if (!isBehind(widget) || !isTopmost() || !isVisible()) return false;
    // Something behind took the focus: the keyboard stays with the dialog.
    keyTarget()->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (!isBehind(widget) || !isTopmost()) return false;
  // A key on its way to a widget behind goes to the dialog instead.
  QWidget* target = keyTarget();
  if (!target->hasFocus()) target->setFocus(Qt::OtherFocusReason);
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut of the page either
  } else {
    std::unique_ptr<QEvent> copy(event->clone());
    QCoreApplication::sendEvent(target, copy.get());
  }
  return true;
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
