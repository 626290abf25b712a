#pragma once

// Observes every key press of the application before the focused control handles it, without
// taking it away, and reports Ctrl+key presses with a one-character label.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace kv {

// The upper-cased one-character label of a first (not repeated) key press with either Ctrl key
// held, or nothing for any other event.
std::optional<QString> developerModeKeyLabel(const QKeyEvent& event);

class GlobalKeyHook : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QString& key)>;

  // Installs itself on the application object; removed again when destroyed.
  explicit GlobalKeyHook(Handler handler, QObject* parent = nullptr);
  ~GlobalKeyHook() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when `event` is the press last seen travelling on to the next receiver.
  bool isPropagationOfLast(QObject* receiver, const QEvent* event) const;

  Handler handler_;
  const QEvent* lastEvent_ = nullptr;
  QPointer<QObject> lastReceiver_;
  int lastKey_ = 0;
};

}  // namespace kv
