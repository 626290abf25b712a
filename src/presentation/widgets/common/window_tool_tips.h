#pragma once

// Tooltips drawn inside the window, above its content, instead of in a window of their own: a
// separate translucent tooltip window shows as a black box on an X server without a compositor.
// Once installed, every widget's toolTip() is shown this way after the pointer has rested on the
// widget for kDelayMs, and hidden when the pointer leaves, a button or key is pressed or the
// widget goes.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace kv {

class WindowToolTipBox;

class WindowToolTips : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 200;

  // Installs the application's one instance (once).
  static WindowToolTips* install();
  static WindowToolTips* instance();

  // The box shown now (nullptr when none).
  QWidget* shownBox() const;
  QString shownText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowToolTips();
  void arm(QWidget* target);
  void show();
  void hide();

  QPointer<QWidget> target_;
  QPointer<WindowToolTipBox> box_;
  QTimer delay_;
};

}  // namespace kv
