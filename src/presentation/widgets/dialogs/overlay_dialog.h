#pragma once

#include <QPointer>
#include <QWidget>

namespace kv {

// A dialog drawn inside the window: a barrier over the page with the dialog's panel centred on
// it. No nested event loop: the result is reported by the subclass (signal or awaited).
class OverlayDialog : public QWidget {
  Q_OBJECT
 public:
  // Covers the window of `context`. With `dismissOnBarrierClick`, a click outside the panel
  // dismisses the dialog (dismissed() is called).
  OverlayDialog(QWidget* context, bool dismissOnBarrierClick);

  QWidget* panel() const { return panel_; }
  // Shows the dialog above the page and every dialog opened before it.
  void open();
  bool isOpen() const { return open_; }

 Q_SIGNALS:
  void closed();

 protected:
  // Hides and deletes the dialog (once).
  void closeDialog();
  // An outside click; closes the dialog by default.
  virtual void dismissed() { closeDialog(); }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Sizes the panel to its content and centres it.
  void centrePanel();

 private:
  QWidget* panel_ = nullptr;
  bool dismissOnBarrierClick_;
  bool open_ = false;
  bool closing_ = false;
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
