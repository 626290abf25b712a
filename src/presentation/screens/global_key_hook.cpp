#include "presentation/screens/global_key_hook.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace kv {

std::optional<QString> developerModeKeyLabel(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return std::nullopt;
  if (!event.modifiers().testFlag(Qt::ControlModifier)) return std::nullopt;
  const int key = event.key();
  // Qt names printable keys by their Latin-1 code; function keys, arrows and modifiers lie above.
  if (key <= 0x20 || key > 0xff) return std::nullopt;
  const QChar label(key);
  if (!label.isPrint()) return std::nullopt;
  return QString(label).toUpper();
}

GlobalKeyHook::GlobalKeyHook(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

GlobalKeyHook::~GlobalKeyHook() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool GlobalKeyHook::isPropagationOfLast(QObject* receiver, const QEvent* event) const {
  if (event != lastEvent_ || !lastReceiver_) return false;
  auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != lastKey_) return false;
  // A window hands the press to a widget inside it; an unhandled press goes on to the parent.
  if (qobject_cast<QWindow*>(lastReceiver_.data())) return receiver->isWidgetType();
  auto* widget = qobject_cast<QWidget*>(receiver);
  auto* last = qobject_cast<QWidget*>(lastReceiver_.data());
  return widget && last && last->parentWidget() == widget;
}

bool GlobalKeyHook::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const bool repeat = isPropagationOfLast(watched, event);
  lastEvent_ = event;
  lastReceiver_ = watched;
  lastKey_ = static_cast<QKeyEvent*>(event)->key();
  if (repeat) return false;
  if (auto label = developerModeKeyLabel(*static_cast<QKeyEvent*>(event)); label && handler_) handler_(*label);
  // The press always goes on to the focused control.
  return false;
}

}  // namespace kv
