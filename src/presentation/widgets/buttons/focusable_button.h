#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QPainter;

namespace kv {

// A custom-painted button that the keyboard reaches: Tab stops on it while it takes clicks,
// Space and Enter press it, and it draws the focus mark over its own painting.
class FocusableButton : public QAbstractButton {
  Q_OBJECT
 public:
  // True while a click runs the button's action.
  virtual bool isActionable() const = 0;

 protected:
  explicit FocusableButton(QWidget* parent);

  // Tab reaches the button only while it is actionable; called whenever that may have changed.
  void updateFocusPolicy();
  // The mark's colour (the button's text or icon colour now) and where it is drawn.
  virtual QColor focusMarkColor() const = 0;
  virtual QRectF focusMarkArea() const { return QRectF(rect()); }
  // Called at the end of the subclass's paintEvent.
  void paintFocusMark(QPainter& painter) const;

  void keyPressEvent(QKeyEvent* event) override;
};

// True when `button` runs its action on a click now: enabled, and actionable for the themed ones.
bool takesClicks(const QAbstractButton* button);

}  // namespace kv
