#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;

namespace kv {

// What a key of a dialog does: `trigger` runs while `available` holds.
struct DialogKeyAction {
  std::function<bool()> available;
  std::function<void()> trigger;

  // Clicks `button` while it takes clicks.
  static DialogKeyAction pressing(QAbstractButton* button);
  // Runs the action when it is available; true when it ran.
  bool run() const;
};

// A dialog drawn inside the window: a barrier over the page with the dialog's panel centred on
// it. No nested event loop: the result is reported by the subclass (signal or awaited).
// While it is the topmost open dialog it owns the keyboard: Tab and Shift+Tab cycle through its
// own controls, no key reaches the page or the dialogs behind it, Escape runs its cancel action
// and Enter its main action (each only while available); the subclasses name both.
class OverlayDialog : public QWidget {
  Q_OBJECT
 public:
  // Covers the window of `context`. With `dismissOnBarrierClick`, a click outside the panel
  // dismisses the dialog (dismissed() is called).
  OverlayDialog(QWidget* context, bool dismissOnBarrierClick);
  ~OverlayDialog() override;

  QWidget* panel() const { return panel_; }
  // Shows the dialog above the page and every dialog opened before it, with the keyboard in it.
  void open();
  bool isOpen() const { return open_; }

 Q_SIGNALS:
  void closed();

 protected:
  // Hides and deletes the dialog (once); the keyboard goes back to where it was before.
  void closeDialog();
  // An outside click; closes the dialog by default.
  virtual void dismissed() { closeDialog(); }

  // Escape: what Cancel or the close button does.
  void setCancelAction(DialogKeyAction action) { cancelAction_ = std::move(action); }
  void setCancelButton(QAbstractButton* button) { setCancelAction(DialogKeyAction::pressing(button)); }
  // Enter: the main action (Export, Save, OK, Select).
  void setMainAction(DialogKeyAction action) { mainAction_ = std::move(action); }
  void setMainButton(QAbstractButton* button) { setMainAction(DialogKeyAction::pressing(button)); }

  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Sizes the panel to its content and centres it.
  void centrePanel();
  // The controls Tab visits, in order.
  std::vector<QWidget*> tabChain() const;
  // The open dialog above every other one over `window`, or none.
  static OverlayDialog* topmostIn(const QWidget* window);
  bool isTopmost() const;
  // A widget of the same window that lies behind this dialog.
  bool isBehind(const QWidget* widget) const;
  // Where the keys go: the control last focused inside the dialog, else the dialog itself.
  QWidget* keyTarget() const;
  // Sees every event of the application while the dialog is open; true takes a key or the focus
  // away from a widget behind the dialog.
  bool filterApplicationEvent(QObject* watched, QEvent* event);
  void watchApplication(bool watch);

 private:
  QWidget* panel_ = nullptr;
  bool dismissOnBarrierClick_;
  bool open_ = false;
  bool closing_ = false;
  DialogKeyAction cancelAction_;
  DialogKeyAction mainAction_;
  QPointer<QWidget> focusBefore_;
  QPointer<QWidget> lastFocus_;
  QObject* applicationWatch_ = nullptr;
};

// A box that draws a square border around one child (a borderless text field), following the
// child's focus: `onFocus` tells the box which width and colour to draw.
class FieldFrame : public QWidget {
  Q_OBJECT
 public:
  FieldFrame(QWidget* field, QWidget* parent = nullptr);
  void setBorder(double width, QColor color);
  double borderWidth() const { return width_; }
  QColor borderColor() const { return color_; }

 Q_SIGNALS:
  void focusChanged(bool focused);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* field_;
  double width_ = 1;
  QColor color_;
};

}  // namespace kv
