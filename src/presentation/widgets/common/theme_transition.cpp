#include "presentation/widgets/common/theme_transition.h"

#include <atomic>

#include "presentation/providers/theme_provider.h"

namespace kv {

namespace {

std::atomic<int> configuredDurationMs{0};

QColor mixColors(const QColor& from, const QColor& to, double t) {
  auto channel = [t](int a, int b) { return static_cast<int>(a + (b - a) * t + 0.5); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                channel(from.alpha(), to.alpha()));
}

}  // namespace

ThemeTransition* ThemeTransition::of(ThemeProvider* holder) {
  if (auto* existing = holder->findChild<ThemeTransition*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new ThemeTransition(holder);
}

void ThemeTransition::setDurationMs(int ms) { configuredDurationMs.store(ms < 0 ? 0 : ms); }
int ThemeTransition::durationMs() { return configuredDurationMs.load(); }

ThemeColors ThemeTransition::blend(const ThemeColors& from, const ThemeColors& to, double progress) {
  const double t = progress < 0 ? 0 : progress > 1 ? 1 : progress;
  ThemeColors out = to;
  out.primaryColor = mixColors(from.primaryColor, to.primaryColor, t);
  out.baseColor = mixColors(from.baseColor, to.baseColor, t);
  out.contentOpacity = from.contentOpacity + (to.contentOpacity - from.contentOpacity) * t;
  out.buttonColor = mixColors(from.buttonColor, to.buttonColor, t);
  out.hoverColor = mixColors(from.hoverColor, to.hoverColor, t);
  out.pressedColor = mixColors(from.pressedColor, to.pressedColor, t);
  out.textColor = mixColors(from.textColor, to.textColor, t);
  return out;
}

ThemeTransition::ThemeTransition(ThemeProvider* holder)
    : QObject(holder), holder_(holder), from_(holder->currentTheme()), shown_(holder->currentTheme()) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setEasingCurve(QEasingCurve::Linear);
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (!holder_) return;
    shown_ = blend(from_, holder_->currentTheme(), value.toDouble());
    Q_EMIT changed();
  });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (!holder_) return;
    shown_ = holder_->currentTheme();
    Q_EMIT changed();
  });
  connect(holder, &NotifierBase::changed, this, &ThemeTransition::onThemeChanged);
}

void ThemeTransition::onThemeChanged() {
  if (!holder_) return;
  animation_.stop();
  const int duration = durationMs();
  if (duration <= 0 || shown_ == holder_->currentTheme()) {
    shown_ = holder_->currentTheme();
    Q_EMIT changed();
    return;
  }
  // A change during a transition starts from what is shown now.
  from_ = shown_;
  shown_.name = holder_->currentTheme().name;
  animation_.setDuration(duration);
  animation_.start();
}

}  // namespace kv
