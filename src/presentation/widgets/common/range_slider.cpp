#include "presentation/widgets/common/range_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
constexpr double kTrackHeight = 4;
// How far from a thumb's centre a press still takes it.
constexpr double kGrabSlop = 4;
}  // namespace

RangeSlider::RangeSlider(Config config, QWidget* parent) : QWidget(parent) {
  setMinimumHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setConfig(std::move(config));
}

void RangeSlider::setConfig(Config config) {
  config_ = std::move(config);
  const double lo = std::min(config_.min, config_.max);
  const double hi = std::max(config_.min, config_.max);
  start_ = std::clamp(config_.start, lo, hi);
  end_ = std::clamp(config_.end, lo, hi);
  if (start_ > end_) std::swap(start_, end_);
  if (!isInteractive()) dragged_ = Thumb::none;
  setAccessibleName(config_.accessibleName);
  setAccessibleDescription(config_.accessibleDescription);
  setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

double RangeSlider::positionOf(double value) const {
  const double span = config_.max - config_.min;
  const double left = kTrackInset;
  const double width = std::max(1.0, static_cast<double>(this->width()) - 2 * kTrackInset);
  if (span <= 0) return left;
  return left + (value - config_.min) / span * width;
}

double RangeSlider::valueAt(double x) const {
  const double span = config_.max - config_.min;
  if (span <= 0) return config_.min;
  const double width = std::max(1.0, static_cast<double>(this->width()) - 2 * kTrackInset);
  double value = config_.min + (x - kTrackInset) / width * span;
  if (config_.step > 0) value = config_.min + std::round((value - config_.min) / config_.step) * config_.step;
  return std::clamp(value, config_.min, config_.max);
}

void RangeSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double centerY = height() / 2.0;
  const QRectF track(kTrackInset, centerY - kTrackHeight / 2, std::max(0, width() - 2 * kTrackInset), kTrackHeight);
  painter.setPen(Qt::NoPen);
  painter.setBrush(config_.inactiveTrack);
  painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  const double startX = positionOf(start_);
  const double endX = positionOf(end_);
  painter.setBrush(config_.activeTrack);
  painter.drawRect(QRectF(startX, track.top(), endX - startX, kTrackHeight));
  const double radius = config_.thumbDiameter / 2;
  painter.setBrush(config_.thumb);
  painter.drawEllipse(QPointF(startX, centerY), radius, radius);
  painter.drawEllipse(QPointF(endX, centerY), radius, radius);
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
  if (!isInteractive() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const double x = event->position().x();
  const double y = event->position().y();
  const double reach = config_.thumbDiameter / 2 + kGrabSlop;
  const auto near = [&](double value) { return std::hypot(x - positionOf(value), y - height() / 2.0) <= reach; };
  const bool onStart = near(start_);
  const bool onEnd = near(end_);
  if (onStart && onEnd) {
    // Overlapping thumbs: the direction of the first move decides which one follows.
    dragged_ = Thumb::eitherOverlapping;
  } else if (onStart) {
    dragged_ = Thumb::start;
  } else if (onEnd) {
    dragged_ = Thumb::end;
  } else {
    dragged_ = Thumb::none;
  }
  pressX_ = x;
  event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ == Thumb::none || !isInteractive()) return QWidget::mouseMoveEvent(event);
  const double x = event->position().x();
  if (dragged_ == Thumb::eitherOverlapping) {
    if (x == pressX_) return;
    dragged_ = x < pressX_ ? Thumb::start : Thumb::end;
  }
  moveThumb(dragged_, x);
  event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_ == Thumb::none) return QWidget::mouseReleaseEvent(event);
  // The last move has been reported already.
  dragged_ = Thumb::none;
  event->accept();
}

void RangeSlider::moveThumb(Thumb thumb, double x) {
  const double value = valueAt(x);
  double start = start_;
  double end = end_;
  if (thumb == Thumb::start) {
    start = std::min(value, end_);
  } else {
    end = std::max(value, start_);
  }
  if (start == start_ && end == end_) return;
  start_ = start;
  end_ = end;
  update();
  // The handler may rebuild this slider with new values; keep a copy that outlives that.
  auto onChanged = config_.onChanged;
  Q_EMIT valuesChanged(start, end);
  if (onChanged) onChanged(start, end);
}

}  // namespace kv
