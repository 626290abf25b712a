#include <gtest/gtest.h>

#include <QApplication>

#include "presentation/widgets/buttons/button_factory.h"
#include "support/event_loop.h"
#include "widget_test_support.h"

namespace kv {
namespace {

class ButtonsTest : public ::testing::Test {
 protected:
  const ThemeColors& theme() { return scope_.theme()->currentTheme(); }
  kvtest::RootScope scope_;
  QWidget window_;
};

TEST_F(ButtonsTest, DisabledActionButtonIsGreyIgnoresClicksButStillReportsHover) {
  int presses = 0;
  std::vector<bool> hovers;
  auto* button = ButtonFactory::createSvgActionButton(
      [&] { ++presses; }, "close",
      {.isDisabled = true, .onHovered = [&](bool h) { hovers.push_back(h); }, .useIconColorStates = true}, &window_);
  window_.show();
  EXPECT_EQ(button->currentIconColor(), argb(0xFF556069));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 0);
  kvtest::hover(button);
  kvtest::unhover(button);
  EXPECT_EQ(hovers, (std::vector<bool>{true, false}));

  button->setIsDisabled(false);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 1);
}

TEST_F(ButtonsTest, ActionButtonWithoutColourStatesKeepsItsIconColourWhileTheFillChanges) {
  auto* button = ButtonFactory::createIconActionButton(
      FontIcon::close, [] {}, {.iconColor = argb(0xFF123456)}, &window_);
  window_.show();
  EXPECT_EQ(button->size(), QSize(42, 42));
  EXPECT_EQ(button->currentFill(), theme().buttonColor);
  kvtest::hover(button);
  EXPECT_TRUE(button->isHovered());
  EXPECT_EQ(button->currentIconColor(), argb(0xFF123456));
  EXPECT_EQ(button->currentFill(), theme().hoverColor);
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_TRUE(button->isPressed());
  EXPECT_EQ(button->currentFill(), theme().pressedColor);
  EXPECT_EQ(button->currentIconColor(), argb(0xFF123456));
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonsTest, ColourStateStyleWinsOverTransparent) {
  auto* button = ButtonFactory::createSvgActionButton(
      [] {}, "close", {.isBackgroundTransparent = true, .useIconColorStates = true}, &window_);
  window_.show();
  EXPECT_EQ(button->buttonStyle(), control_colors::IconButtonStyle::iconColorStates);
  kvtest::hover(button);
  EXPECT_EQ(button->currentIconColor(), theme().hoverColor);
  EXPECT_EQ(button->currentFill().alpha(), 0);
}

TEST_F(ButtonsTest, ToggleFlipsOnClickAndADisabledOneStaysPut) {
  std::vector<bool> toggles;
  auto* toggle = ButtonFactory::createSvgToggleButton(
      false, "grid", [&](bool on) { toggles.push_back(on); }, "grid_selected", {}, &window_);
  window_.show();
  EXPECT_EQ(toggle->currentSvg(), "grid");
  EXPECT_EQ(toggle->currentIconColor(), argb(0xFFFFFFFF));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle->isSelected());
  EXPECT_EQ(toggle->currentSvg(), "grid_selected");
  EXPECT_EQ(toggle->currentIconColor(), theme().hoverColor);
  QTest::mousePress(toggle, Qt::LeftButton);
  EXPECT_EQ(toggle->currentIconColor(), theme().pressedColor);
  QTest::mouseRelease(toggle, Qt::LeftButton);
  EXPECT_EQ(toggles, (std::vector<bool>{true, false}));

  toggle->setIsDisabled(true);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(toggles.size(), 2u);
  EXPECT_EQ(toggle->currentIconColor(), argb(0xFF556069));
}

TEST_F(ButtonsTest, ToggleFollowsANewInitialStateOnly) {
  auto* toggle = ButtonFactory::createSvgToggleButton(false, "grid", nullptr, "grid_selected", {}, &window_);
  QTest::mouseClick(toggle, Qt::LeftButton);
  toggle->setInitialState(false);  // unchanged: the toggled value stays
  EXPECT_TRUE(toggle->isSelected());
  toggle->setInitialState(true);
  EXPECT_TRUE(toggle->isSelected());
  toggle->setInitialState(false);
  EXPECT_FALSE(toggle->isSelected());
}

TEST_F(ButtonsTest, TextButtonPresets) {
  struct Case {
    ThemedTextButton* button;
    QSize size;
    double fontSize;
    QMargins padding;
  };
  const Case cases[] = {
      {ButtonFactory::createSmallThemedTextButton([] {}, "S", false, &window_), {55, 35}, 10, {6, 4, 6, 4}},
      {ButtonFactory::createMediumThemedTextButton([] {}, "M", &window_), {90, 45}, 15, {12, 0, 12, 0}},
      {ButtonFactory::createLargeThemedTextButton([] {}, "L", &window_), {120, 45}, 15, {12, 0, 12, 0}},
      {ButtonFactory::createFirmwareUpdateButton([] {}, "F", &window_), {200, 45}, 15, {12, 0, 12, 0}},
  };
  window_.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button->text().toStdString());
    EXPECT_EQ(c.button->size(), c.size);
    EXPECT_EQ(c.button->config().fontSize, c.fontSize);
    EXPECT_EQ(c.button->effectivePadding(), c.padding);
    EXPECT_FALSE(c.button->config().isBackgroundTransparent);
  }
  auto* dialogButton = ButtonFactory::createDialogButtonStyleA([] {}, "Update", 160, &window_);
  EXPECT_EQ(dialogButton->size(), QSize(160, 45));
}

TEST_F(ButtonsTest, TextButtonFillsAndDisabledText) {
  auto* initiallyHovered = ButtonFactory::createSmallThemedTextButton([] {}, "1", true, &window_);
  auto* transparent = ButtonFactory::createThemedTextButton([] {}, "T", {.isBackgroundTransparent = true}, &window_);
  auto* disabled = ButtonFactory::createMediumThemedTextButton(nullptr, "OK", &window_);
  window_.show();
  EXPECT_EQ(initiallyHovered->currentFill(), theme().hoverColor);
  EXPECT_EQ(transparent->currentFill().alpha(), 0);
  kvtest::hover(transparent);
  EXPECT_EQ(transparent->currentFill(), theme().hoverColor);
  QTest::mousePress(transparent, Qt::LeftButton);
  EXPECT_EQ(transparent->currentFill(), theme().pressedColor);
  QTest::mouseRelease(transparent, Qt::LeftButton);

  EXPECT_EQ(disabled->currentTextColor(), argb(0xFF556069));
  EXPECT_EQ(disabled->currentFill(), theme().buttonColor);
  int clicks = 0;
  QTest::mouseClick(disabled, Qt::LeftButton);
  disabled->setOnPressed([&] { ++clicks; });
  QTest::mouseClick(disabled, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(disabled->currentTextColor(), argb(0xFFB5CCD8));
}

TEST_F(ButtonsTest, LongTextIsCutWithAnEllipsis) {
  auto* button = ButtonFactory::createMediumThemedTextButton([] {}, "A very long label indeed", &window_);
  window_.show();
  EXPECT_TRUE(button->displayedText().endsWith(QChar(0x2026)));
}

TEST_F(ButtonsTest, ThemeChangeRecoloursThemedButtonsButNotTheDialogButton) {
  auto* action = ButtonFactory::createSvgActionButton([] {}, "close", {}, &window_);
  auto* text = ButtonFactory::createMediumThemedTextButton([] {}, "OK", &window_);
  auto* toggle = ButtonFactory::createSvgToggleButton(true, "grid", nullptr, "grid_selected", {}, &window_);
  auto* dialog = ButtonFactory::createDialogButtonStyleA([] {}, "Go", 100, &window_);
  const auto before = dialog->currentLook();
  kvtest::run(scope_.theme()->changeTheme(PredefinedThemes::mountainGreen()));
  EXPECT_EQ(action->currentFill(), argb(0xFF394B46));
  EXPECT_EQ(text->currentFill(), argb(0xFF394B46));
  EXPECT_EQ(toggle->currentIconColor(), argb(0xFF63935D));
  EXPECT_EQ(dialog->currentLook(), before);
  EXPECT_EQ(before.border, argb(0xFFF56323));
}

TEST_F(ButtonsTest, TheKeyboardReachesAndPressesEveryKindOnlyWhileItTakesClicks) {
  int presses = 0;
  auto press = [&presses] { ++presses; };
  auto* action = ButtonFactory::createSvgActionButton(press, "close", {}, &window_);
  auto* text = ButtonFactory::createMediumThemedTextButton(press, "OK", &window_);
  auto* outlined = ButtonFactory::createDialogButtonStyleA(press, "Go", 100, &window_);
  auto* toggle = ButtonFactory::createSvgToggleButton(
      false, "grid", [&](bool) { ++presses; }, "grid_selected", {}, &window_);
  struct Case {
    const char* kind;
    QAbstractButton* button;
    std::function<void(bool)> takeClicks;
  };
  const std::vector<Case> cases = {
      {"action", action, [&](bool on) { action->setIsDisabled(!on); }},
      {"text", text, [&](bool on) { text->setOnPressed(on ? std::function<void()>(press) : nullptr); }},
      {"dialog", outlined, [&](bool on) { outlined->setOnPressed(on ? std::function<void()>(press) : nullptr); }},
      {"toggle", toggle, [&](bool on) { toggle->setIsDisabled(!on); }},
  };
  window_.show();
  window_.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window_; }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    presses = 0;
    // Tab reaches it; a click leaves the keyboard where it was.
    EXPECT_EQ(c.button->focusPolicy(), Qt::TabFocus);
    c.button->setFocus(Qt::TabFocusReason);
    const QImage focused = c.button->grab().toImage();
    QTest::keyClick(c.button, Qt::Key_Space);
    QTest::keyClick(c.button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    window_.setFocus();
    EXPECT_NE(c.button->grab().toImage(), focused) << "no focus mark";

    // While it takes no clicks, Tab passes it over and no key presses it.
    c.takeClicks(false);
    EXPECT_EQ(c.button->focusPolicy(), Qt::NoFocus);
    c.button->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(c.button, Qt::Key_Space);
    QTest::keyClick(c.button, Qt::Key_Return);
    EXPECT_EQ(presses, 2);
    c.takeClicks(true);
    EXPECT_EQ(c.button->focusPolicy(), Qt::TabFocus);
  }
}

}  // namespace
}  // namespace kv
