#include "presentation/widgets/common/animated_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr double kShadowOffset = 7;
constexpr double kTrackShadowSpread = -9;
// Space between the knob and the ends of the track.
constexpr double kKnobInset = (AnimatedSwitch::kHeight - AnimatedSwitch::kKnobSize) / 2.0;

QColor mix(const QColor& from, const QColor& to, double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                channel(from.alpha(), to.alpha()));
}

double mix(double from, double to, double t) { return from + (to - from) * t; }

}  // namespace

AnimatedSwitchStyle themedSwitchStyle(bool on, const ThemeColors& colors) {
  AnimatedSwitchStyle style;
  style.borderColor = argb(colors::kBorderGrey);
  style.knobShadowColor = on ? colors.hoverColor : argb(colors::kBorderGrey);
  style.knobShadowOffset = QPointF(on ? -kShadowOffset : kShadowOffset, 0);
  style.trackShadowColor = withOpacity(on ? colors.pressedColor : argb(colors::kDisabled), 0.5);
  style.trackShadowSpread = kTrackShadowSpread;
  return style;
}

AnimatedSwitchStyle greySwitchStyle(bool /*on*/, const ThemeColors& /*colors*/) {
  AnimatedSwitchStyle style;
  style.borderColor = argb(colors::kDisabled);
  style.knobShadowColor = argb(colors::kDisabled);
  style.knobShadowOffset = QPointF(kShadowOffset, 0);
  style.trackShadowColor = withOpacity(argb(colors::kDisabled), 0.5);
  style.trackShadowSpread = kTrackShadowSpread;
  return style;
}

AnimatedSwitchStyle blendSwitchStyles(const AnimatedSwitchStyle& from, const AnimatedSwitchStyle& to, double progress) {
  const double t = std::clamp(progress, 0.0, 1.0);
  AnimatedSwitchStyle out;
  out.knobColor = mix(from.knobColor, to.knobColor, t);
  out.trackColor = mix(from.trackColor, to.trackColor, t);
  out.borderColor = mix(from.borderColor, to.borderColor, t);
  out.borderWidth = mix(from.borderWidth, to.borderWidth, t);
  out.borderRadius = mix(from.borderRadius, to.borderRadius, t);
  out.knobShadowColor = mix(from.knobShadowColor, to.knobShadowColor, t);
  out.knobShadowOffset = from.knobShadowOffset + (to.knobShadowOffset - from.knobShadowOffset) * t;
  out.trackShadowColor = mix(from.trackShadowColor, to.trackShadowColor, t);
  out.trackShadowSpread = mix(from.trackShadowSpread, to.trackShadowSpread, t);
  return out;
}

AnimatedSwitch::AnimatedSwitch(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  setFixedSize(kWidth, kHeight);
  position_ = config_.value ? 1 : 0;
  transition_.setDuration(kTransitionMs);
  transition_.setEasingCurve(QEasingCurve::InOutCubic);
  connect(&transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    position_ = value.toDouble();
    update();
  });
  bindTheme(this, [this](const ThemeColors&) { update(); });
  // The pill fills the whole box: the focus mark goes around it.
  new FocusMarkRing(this, [] { return argb(colors::kText); });
  applyInteractivity();
}

void AnimatedSwitch::setConfig(Config config) {
  const bool valueChanged = config.value != config_.value;
  config_ = std::move(config);
  applyInteractivity();
  if (!isInteractive()) pressed_ = dragging_ = false;
  if (valueChanged ||
      (!dragging_ && transition_.state() != QAbstractAnimation::Running && position_ != (config_.value ? 1.0 : 0.0))) {
    moveKnobTo(config_.value ? 1 : 0);
  }
  update();
}

void AnimatedSwitch::applyInteractivity() {
  const bool interactive = isInteractive();
  setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
}

void AnimatedSwitch::moveKnobTo(double position) {
  transition_.stop();
  if (position_ == position) return;
  transition_.setStartValue(position_);
  transition_.setEndValue(position);
  transition_.start();
}

AnimatedSwitchStyle AnimatedSwitch::currentStyle() const {
  const ThemeColors& colors = themeColors();
  return blendSwitchStyles(config_.styleFor(false, colors), config_.styleFor(true, colors), position_);
}

double AnimatedSwitch::knobTravel() const { return width() - 2 * kKnobInset - kKnobSize; }

void AnimatedSwitch::paintEvent(QPaintEvent*) {
  const AnimatedSwitchStyle style = currentStyle();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  const double half = style.borderWidth / 2;
  const QRectF track = QRectF(rect()).adjusted(half, half, -half, -half);
  const auto pill = [](const QRectF& r, double radius) {
    QPainterPath path;
    const double clamped = std::min(radius, std::min(r.width(), r.height()) / 2);
    path.addRoundedRect(r, clamped, clamped);
    return path;
  };

  // Track shadow (a negative spread draws it inside the track), then the track and its border.
  const double spread = style.trackShadowSpread;
  const QRectF shadowRect = track.adjusted(-spread, -spread, spread, spread);
  if (shadowRect.width() > 0 && shadowRect.height() > 0)
    painter.fillPath(pill(shadowRect, style.borderRadius), style.trackShadowColor);
  painter.fillPath(pill(track, style.borderRadius), style.trackColor);
  if (style.borderWidth > 0) {
    painter.setPen(QPen(style.borderColor, style.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pill(track, style.borderRadius));
    painter.setPen(Qt::NoPen);
  }

  // Knob shadow, then the knob.
  const QRectF knob(kKnobInset + position_ * knobTravel(), kKnobInset, kKnobSize, kKnobSize);
  QRadialGradient glow(knob.translated(style.knobShadowOffset).center(), kKnobSize / 2.0);
  glow.setColorAt(0, style.knobShadowColor);
  glow.setColorAt(0.7, style.knobShadowColor);
  glow.setColorAt(1, withOpacity(style.knobShadowColor, 0));
  painter.setBrush(glow);
  painter.drawEllipse(knob.translated(style.knobShadowOffset));
  painter.setBrush(style.knobColor);
  painter.drawEllipse(knob);
}

void AnimatedSwitch::mousePressEvent(QMouseEvent* event) {
  if (!isInteractive() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  dragging_ = false;
  pressX_ = event->position().x();
  pressPosition_ = position_;
  event->accept();
}

void AnimatedSwitch::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return QWidget::mouseMoveEvent(event);
  const double dx = event->position().x() - pressX_;
  if (!dragging_ && std::abs(dx) < kDragThreshold) return;
  dragging_ = true;
  transition_.stop();
  const double travel = knobTravel();
  position_ = std::clamp(pressPosition_ + (travel > 0 ? dx / travel : 0), 0.0, 1.0);
  update();
}

void AnimatedSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (!dragging_) {
    if (rect().contains(event->position().toPoint())) tap();
    return;
  }
  dragging_ = false;
  const bool side = position_ >= 0.5;
  QPointer<AnimatedSwitch> alive = this;
  // Copies: a handler may hand this switch a new config while it runs.
  if (side != config_.value && config_.onChanged) std::function<void(bool)>(config_.onChanged)(side);
  // Back to the value shown, unless the handler has already set a new one.
  if (alive && transition_.state() != QAbstractAnimation::Running) moveKnobTo(config_.value ? 1 : 0);
}

void AnimatedSwitch::keyPressEvent(QKeyEvent* event) {
  if (isInteractive() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AnimatedSwitch::tap() {
  // Copies: a handler may hand this switch a new config while it runs.
  if (config_.onTap) {
    std::function<void()>(config_.onTap)();
  } else if (config_.onChanged) {
    std::function<void(bool)>(config_.onChanged)(!config_.value);
  }
}

}  // namespace kv
