#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace kv {

// The focus mark drawn around a control instead of on it, for controls whose own painting has no
// room for it (texts to their edges, rounded shapes). The line lies kGap px outside the control's
// edges. The ring is a sibling layer in the nearest ancestor with room for it, follows the
// control's keyboard focus and position, and takes no input.
class FocusMarkRing : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 2;
  // How far the ring reaches outside the control.
  static constexpr int kReach = 6;

  // Shows the mark while `control` has the keyboard; `color` gives its colour now.
  FocusMarkRing(QWidget* control, std::function<QColor()> color);
  ~FocusMarkRing() override;

  // The area the ring covers, in its host's coordinates (empty while hidden).
  QRect markArea() const { return isVisible() ? geometry() : QRect(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Places the ring around the control, in an ancestor that holds all of it, and shows it while
  // the control has the keyboard.
  void follow();
  void watchAncestors();

  QPointer<QWidget> control_;
  std::function<QColor()> color_;
  std::vector<QPointer<QWidget>> watched_;
};

}  // namespace kv
