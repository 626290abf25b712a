#include "features/firmware_management/presentation/widgets/firmware_progress_ring.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace kv {

namespace {
constexpr int kSpinArcDegrees = 90;
constexpr int kSpinStepDegrees = 12;
constexpr int kSpinFrameMs = 33;
}  // namespace

FirmwareProgressRing::FirmwareProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(kSize, kSize); }

void FirmwareProgressRing::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  value_ = value;
  updateTimer();
  update();
}

void FirmwareProgressRing::setColors(QColor ring, QColor track) {
  ring_ = std::move(ring);
  track_ = std::move(track);
  update();
}

double FirmwareProgressRing::arcDegrees() const { return value_ ? *value_ * 360.0 : kSpinArcDegrees; }

void FirmwareProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0);
  QPen pen(track_, kStroke);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.drawEllipse(box);
  pen.setColor(ring_);
  painter.setPen(pen);
  // Qt angles count in sixteenths of a degree, counter-clockwise from three o'clock.
  const int start = value_ ? 90 * 16 : (90 - angle_) * 16;
  painter.drawArc(box, start, -static_cast<int>(arcDegrees() * 16));
}

void FirmwareProgressRing::timerEvent(QTimerEvent*) {
  angle_ = (angle_ + kSpinStepDegrees) % 360;
  update();
}

void FirmwareProgressRing::showEvent(QShowEvent*) { updateTimer(); }
void FirmwareProgressRing::hideEvent(QHideEvent*) {
  if (timerId_) killTimer(timerId_);
  timerId_ = 0;
}

void FirmwareProgressRing::updateTimer() {
  const bool spin = !value_ && isVisible();
  if (spin && !timerId_) timerId_ = startTimer(kSpinFrameMs);
  if (!spin && timerId_) {
    killTimer(timerId_);
    timerId_ = 0;
  }
}

}  // namespace kv
