// The two-state switch: its look per state, its transition, and how taps and drags reach the handlers.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <vector>

#include "presentation/widgets/common/animated_switch.h"
#include "presentation/widgets/widget_test_support.h"

namespace kv {
namespace {

struct StyleCase {
  const char* name;
  AnimatedSwitch::StyleFor styleFor;
  bool on;
  const ThemeColors* theme;
  QColor knobShadow;
  QPointF knobShadowOffset;
  QColor trackShadow;
  QColor border;
};

TEST(AnimatedSwitchStyleTest, EachStateHasItsOwnStyle) {
  const ThemeColors& blue = PredefinedThemes::oceanBlue();
  const ThemeColors& purple = PredefinedThemes::dreamPurple();
  const QColor grey = argb(0xFF556069);
  const QColor halfGrey = withOpacity(grey, 0.5);
  const QColor border = argb(0xFF707C8E);
  const std::vector<StyleCase> cases = {
      {"themed on",
       themedSwitchStyle,
       true,
       &blue,
       blue.hoverColor,
       {-7, 0},
       withOpacity(blue.pressedColor, 0.5),
       border},
      {"themed on, other theme",
       themedSwitchStyle,
       true,
       &purple,
       purple.hoverColor,
       {-7, 0},
       withOpacity(purple.pressedColor, 0.5),
       border},
      {"themed off", themedSwitchStyle, false, &blue, border, {7, 0}, halfGrey, border},
      {"grey on", greySwitchStyle, true, &blue, grey, {7, 0}, halfGrey, grey},
      {"grey off", greySwitchStyle, false, &purple, grey, {7, 0}, halfGrey, grey},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AnimatedSwitchStyle style = c.styleFor(c.on, *c.theme);
    EXPECT_EQ(style.knobShadowColor, c.knobShadow);
    EXPECT_EQ(style.knobShadowOffset, c.knobShadowOffset);
    EXPECT_EQ(style.trackShadowColor, c.trackShadow);
    EXPECT_EQ(style.trackShadowSpread, -9);
    EXPECT_EQ(style.borderColor, c.border);
    EXPECT_EQ(style.borderRadius, 100);
    EXPECT_EQ(style.knobColor.alpha(), 0);
    EXPECT_EQ(style.trackColor.alpha(), 0);
  }
}

TEST(AnimatedSwitchStyleTest, BlendRunsFromOneStyleToTheOther) {
  const ThemeColors& blue = PredefinedThemes::oceanBlue();
  const AnimatedSwitchStyle off = themedSwitchStyle(false, blue);
  const AnimatedSwitchStyle on = themedSwitchStyle(true, blue);
  EXPECT_EQ(blendSwitchStyles(off, on, 0), off);
  EXPECT_EQ(blendSwitchStyles(off, on, 1), on);
  EXPECT_EQ(blendSwitchStyles(off, on, 0.5).knobShadowOffset, QPointF(0, 0));
}

class AnimatedSwitchTest : public ::testing::Test {
 protected:
  AnimatedSwitch::Config config(bool value, bool withChange, bool withTap) {
    AnimatedSwitch::Config c;
    c.value = value;
    if (withChange) c.onChanged = [this](bool v) { changes.push_back(v); };
    if (withTap) c.onTap = [this] { ++taps; };
    return c;
  }
  AnimatedSwitch* show(AnimatedSwitch::Config c) {
    auto* widget = new AnimatedSwitch(std::move(c), &window);
    window.resize(200, 100);
    window.show();
    return widget;
  }
  static void drag(AnimatedSwitch* widget, int fromX, int toX) {
    const int y = AnimatedSwitch::kHeight / 2;
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(fromX, y));
    for (int x = fromX; x != toX; x += (toX > fromX ? 2 : -2)) QTest::mouseMove(widget, QPoint(x, y));
    QTest::mouseMove(widget, QPoint(toX, y));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(toX, y));
  }

  static void finishTransition(AnimatedSwitch* widget) {
    if (widget->transition()->state() == QAbstractAnimation::Running) {
      widget->transition()->setCurrentTime(widget->transition()->duration());
    }
  }

  kvtest::RootScope scope;
  QWidget window;
  std::vector<bool> changes;
  int taps = 0;
};

TEST_F(AnimatedSwitchTest, ANewValueMovesTheKnobOverFiveHundredMilliseconds) {
  AnimatedSwitch* widget = show(config(false, true, false));
  EXPECT_EQ(widget->size(), QSize(AnimatedSwitch::kWidth, AnimatedSwitch::kHeight));
  EXPECT_EQ(AnimatedSwitch::kKnobSize, 20);
  EXPECT_EQ(widget->knobPosition(), 0);
  EXPECT_EQ(widget->currentStyle(), themedSwitchStyle(false, PredefinedThemes::oceanBlue()));

  widget->setConfig(config(true, true, false));
  QVariantAnimation* transition = widget->transition();
  ASSERT_EQ(transition->state(), QAbstractAnimation::Running);
  EXPECT_EQ(transition->duration(), 500);
  transition->pause();
  transition->setCurrentTime(250);
  EXPECT_GT(widget->knobPosition(), 0.2);
  EXPECT_LT(widget->knobPosition(), 0.8);
  transition->setCurrentTime(500);
  EXPECT_EQ(widget->knobPosition(), 1);
  EXPECT_EQ(widget->currentStyle(), themedSwitchStyle(true, PredefinedThemes::oceanBlue()));
  EXPECT_TRUE(changes.empty()) << "a value given by the owner is not a change by the user";
}

struct InputCase {
  const char* name;
  bool value;
  bool withChange;
  bool withTap;
  // Pointer path along the middle line; equal ends are a tap.
  int fromX;
  int toX;
  std::vector<bool> changes;
  int taps;
};

TEST_F(AnimatedSwitchTest, TapsAndDragsReachTheHandlers) {
  constexpr int left = 15;
  constexpr int right = AnimatedSwitch::kWidth - 15;
  const std::vector<InputCase> cases = {
      {"tap without tap handler flips", false, true, false, 30, 30, {true}, 0},
      {"tap on an on switch", true, true, false, 30, 30, {false}, 0},
      {"tap handler takes the tap alone", false, true, true, 30, 30, {}, 1},
      {"drag to the on side", false, true, true, left, right, {true}, 0},
      {"drag to the off side", true, true, false, right, left, {false}, 0},
      {"drag that stays on its side", false, true, true, left, left + 10, {}, 0},
      {"drag past the end of an on switch", true, true, false, right - 10, right + 30, {}, 0},
      {"no handlers: inert", false, false, false, 30, 30, {}, 0},
      {"no handlers: drag is inert", false, false, false, left, right, {}, 0},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    changes.clear();
    taps = 0;
    AnimatedSwitch* widget = show(config(c.value, c.withChange, c.withTap));
    EXPECT_EQ(widget->isInteractive(), c.withChange || c.withTap);
    drag(widget, c.fromX, c.toX);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(taps, c.taps);
    // The switch shows its owner's value: nothing changed it here.
    finishTransition(widget);
    EXPECT_EQ(widget->knobPosition(), c.value ? 1 : 0);
    delete widget;
  }
}

TEST_F(AnimatedSwitchTest, AnOwnerThatFollowsTheChangeMovesTheKnob) {
  // The owner hands in a new config from inside the handler, replacing the running one.
  AnimatedSwitch* widget = show(config(false, false, false));
  std::function<AnimatedSwitch::Config(bool)> make = [&](bool value) {
    AnimatedSwitch::Config next;
    next.value = value;
    next.onChanged = [&](bool v) {
      changes.push_back(v);
      widget->setConfig(make(v));
    };
    return next;
  };
  widget->setConfig(make(false));
  QTest::keyClick(widget, Qt::Key_Space);
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_TRUE(widget->value());
  finishTransition(widget);
  EXPECT_EQ(widget->knobPosition(), 1);

  drag(widget, AnimatedSwitch::kWidth - 15, 15);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(widget->value());
  finishTransition(widget);
  EXPECT_EQ(widget->knobPosition(), 0);
}

}  // namespace
}  // namespace kv
