#pragma once

#include <QColor>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "presentation/theme/theme_colors.h"

namespace kv {

// How the switch looks in one state. Knob and track are drawn over their shadows.
struct AnimatedSwitchStyle {
  QColor knobColor = Qt::transparent;
  QColor trackColor = Qt::transparent;
  QColor borderColor;
  double borderWidth = 1.5;
  double borderRadius = 100;  // clamped to a pill by the height
  QColor knobShadowColor;
  QPointF knobShadowOffset;
  QColor trackShadowColor;
  double trackShadowSpread = 0;
  bool operator==(const AnimatedSwitchStyle&) const = default;
};

// The themed switch: grey border, knob shadow in the hover colour 7 to the left when on and grey
// 7 to the right when off, track shadow in the pressed colour (grey when off) at half opacity.
AnimatedSwitchStyle themedSwitchStyle(bool on, const ThemeColors& colors);
// The inert grey switch, the same in both states.
AnimatedSwitchStyle greySwitchStyle(bool on, const ThemeColors& colors);
// `from` and `to` mixed: 0 gives `from`, 1 gives `to`.
AnimatedSwitchStyle blendSwitchStyles(const AnimatedSwitchStyle& from, const AnimatedSwitchStyle& to, double progress);

// A two-state switch (off: knob left, on: knob right) that shows the value it is given. A tap
// calls onTap, or onChanged with the opposite value when there is no onTap; dragging the knob to
// the other side calls onChanged with that side. Without either handler it ignores input. A new
// value moves the knob over a 500 ms transition.
class AnimatedSwitch : public QWidget {
  Q_OBJECT
 public:
  using StyleFor = std::function<AnimatedSwitchStyle(bool on, const ThemeColors& colors)>;
  struct Config {
    bool value = false;
    std::function<void(bool value)> onChanged{};
    std::function<void()> onTap{};
    StyleFor styleFor = themedSwitchStyle;
  };

  static constexpr int kKnobSize = 20;
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 30;
  static constexpr int kTransitionMs = 500;
  // A press that moves further than this is a drag, not a tap.
  static constexpr int kDragThreshold = 4;

  explicit AnimatedSwitch(Config config, QWidget* parent = nullptr);

  void setConfig(Config config);
  const Config& config() const { return config_; }
  bool value() const { return config_.value; }
  bool isInteractive() const { return config_.onChanged || config_.onTap; }

  // 0 with the knob at the off end, 1 at the on end.
  double knobPosition() const { return position_; }
  // The style of the knob's current position, between the off and on styles.
  AnimatedSwitchStyle currentStyle() const;
  QVariantAnimation* transition() { return &transition_; }

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void applyInteractivity();
  void moveKnobTo(double position);
  void tap();
  double knobTravel() const;

  Config config_;
  double position_ = 0;
  QVariantAnimation transition_;
  bool pressed_ = false;
  bool dragging_ = false;
  double pressX_ = 0;
  double pressPosition_ = 0;
};

}  // namespace kv
