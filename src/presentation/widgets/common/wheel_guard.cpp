#include "presentation/widgets/common/wheel_guard.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QWheelEvent>
#include <cstdlib>

namespace kv {

namespace {

// One notch of a standard mouse wheel.
constexpr int kNotchDelta = 120;

class SliderWheelGuard : public QObject {
 public:
  explicit SliderWheelGuard(QAbstractSlider* slider) : QObject(slider), slider_(slider) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != slider_ || event->type() != QEvent::Wheel) return false;
    if (!slider_->hasFocus()) {
      // Ignored, the event goes on to the parents: the surrounding scroll area scrolls.
      pendingDelta_ = 0;
      event->ignore();
      return true;
    }
    const QPoint angle = static_cast<QWheelEvent*>(event)->angleDelta();
    // As the slider reads it: up or right is an increase.
    int delta = std::abs(angle.x()) > std::abs(angle.y()) ? -angle.x() : angle.y();
    if (slider_->invertedControls()) delta = -delta;
    pendingDelta_ += delta;
    while (std::abs(pendingDelta_) >= kNotchDelta) {
      const bool up = pendingDelta_ > 0;
      pendingDelta_ += up ? -kNotchDelta : kNotchDelta;
      slider_->triggerAction(up ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    }
    event->accept();
    return true;
  }

 private:
  QAbstractSlider* slider_;
  // Parts of a notch from high-resolution wheels and touchpads, kept until a notch is complete.
  int pendingDelta_ = 0;
};

}  // namespace

void guardSliderWheel(QAbstractSlider* slider) {
  if (slider->focusPolicy() == Qt::WheelFocus) slider->setFocusPolicy(Qt::StrongFocus);
  slider->installEventFilter(new SliderWheelGuard(slider));
}

}  // namespace kv
