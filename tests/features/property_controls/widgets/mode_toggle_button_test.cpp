/*
 * Tests the mode toggle button from the inside out: the colours of a single circle entry, its
 * hover tracking, then the whole button with mouse, keyboard and loading circle. A config goes in
 * through the constructor or `setConfig`, and a choice comes out through the config's `onToggle`,
 * which the fixture collects in `toggles`. The button does not move its selection by itself on a
 * click; the shown selection is the one in the config until a new config arrives. Several expected
 * results depend on that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "core/widgets/svg_helper.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "presentation/theme/theme_colors.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// Sends the enter event by hand at the widget's centre, so the result does not depend on where the
// real pointer is.
void hover(QWidget* widget) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent event(local, widget->mapTo(widget->window(), local), widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &event);
}

TEST(CircleIndicatorTest, ColoursFollowSelectionEnabledStateAndHover) {
  const QColor light = argb(0xFFB5CCD8);
  const QColor grey = argb(0xFF556069);
  const QColor orange = argb(0xFFF56323);
  const QColor hoverOrange = argb(0xFFFF763A);
  const QColor none = Qt::transparent;
  struct Case {
    bool selected, enabled, hovered;
    // Filled in the order border, dot, whether the dot is filled, and label colour.
    CircleIndicatorLook look;
  };
  const std::vector<Case> cases = {
      {false, false, false, {grey, none, true, grey}},
      {false, false, true, {grey, none, true, grey}},  // no hover effect while disabled
      {false, true, false, {light, none, true, light}},
      {false, true, true, {light, hoverOrange, false, light}},  // outlined hover dot
      {true, true, false, {light, orange, true, light}},
      {true, true, true, {light, orange, true, light}},  // a selected entry shows no hover
      {true, false, false, {light, orange, true, light}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "selected=" << c.selected << " enabled=" << c.enabled
                                    << " hovered=" << c.hovered);
    const CircleIndicatorLook look = CircleIndicator::lookFor(c.selected, c.enabled, c.hovered);
    EXPECT_EQ(look.border, c.look.border);
    // Colours that are fully transparent are made equal first, because QColor also compares the
    // red, green and blue parts, which may differ in two dots that are both invisible.
    EXPECT_EQ(look.dot.alpha() == 0 ? none : look.dot, c.look.dot);
    EXPECT_EQ(look.dotFilled, c.look.dotFilled);
    EXPECT_EQ(look.label, c.look.label);
  }
}

TEST(CircleIndicatorTest, HoverIsTrackedOnlyOnEnabledEntries) {
  QWidget window;
  auto* indicator = new CircleIndicator("Auto", 15, 15, &window);
  indicator->resize(120, 35);
  window.show();
  hover(indicator);
  // A new indicator starts out disabled, so this first enter event leaves no trace. It has to be
  // sent again after enabling.
  EXPECT_FALSE(indicator->isHovered());
  indicator->setIndicatorEnabled(true);
  hover(indicator);
  EXPECT_TRUE(indicator->isHovered());
  EXPECT_EQ(indicator->currentLook().dot, argb(0xFFFF763A));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(indicator, &leave);
  EXPECT_FALSE(indicator->isHovered());
}

class ModeToggleButtonTest : public ::testing::Test {
 protected:
  // The callback captures the fixture and appends to `toggles`, so configs made here belong to
  // buttons inside the fixture's own window.
  ModeToggleButtonConfig config(std::optional<int> selected, bool enabled, bool loading = false) {
    return ModeToggleButtonFactory::standard(selected, enabled, loading, {"Auto", "AGC", "Manual"},
                                             [this](std::optional<int> index) { toggles.push_back(index); });
  }
  ModeToggleButton* show(ModeToggleButtonConfig c) {
    auto* button = new ModeToggleButton(std::move(c), &window);
    window.show();
    return button;
  }
  // Declared before `window`, so it is destroyed after the window and the buttons in it, whose
  // callbacks append to it.
  std::vector<std::optional<int>> toggles;
  QWidget window;
};

TEST_F(ModeToggleButtonTest, ClicksReachOnToggleOnlyWhileEnabled) {
  auto* button = show(config(2, false));
  ASSERT_EQ(button->entryCount(), 3);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(button->entry(i), Qt::LeftButton);
  EXPECT_TRUE(toggles.empty());

  button->setConfig(config(2, true));
  QTest::mouseClick(button->entry(0), Qt::LeftButton);
  QTest::mouseClick(button->entry(2), Qt::LeftButton);  // already chosen
  QTest::mouseClick(button->entry(1), Qt::LeftButton);
  // Nothing answers the first click with a new config, so entry 2 stays the chosen one and its
  // click is not reported. The clicks on 0 and 1 are.
  EXPECT_EQ(toggles, (std::vector<std::optional<int>>{0, 1}));
}

TEST_F(ModeToggleButtonTest, OnlyAnEnabledButtonShowsItsSelection) {
  auto* button = show(config(1, false));
  // The config does hold 1, but a disabled button reports and paints no selection.
  EXPECT_EQ(button->shownSelection(), std::nullopt);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(button->entry(i)->isSelected());
    EXPECT_EQ(button->entry(i)->currentLook().label, argb(0xFF556069));
  }
  button->setConfig(config(1, true));
  EXPECT_EQ(button->shownSelection(), 1);
  EXPECT_TRUE(button->entry(1)->isSelected());
  EXPECT_EQ(button->entry(1)->currentLook().dot, argb(0xFFF56323));
  EXPECT_FALSE(button->entry(0)->isSelected());
  EXPECT_EQ(button->entry(0)->currentLook().dot.alpha(), 0);
}

TEST_F(ModeToggleButtonTest, EntriesKeepTheirMinimumSizeAndLoadingShowsACircleBelow) {
  auto* button = show(config(std::nullopt, false, true));
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(button->entry(i)->width(), 120);
    EXPECT_GE(button->entry(i)->height(), 35);
  }
  ASSERT_TRUE(button->isLoadingShown());
  SvgLoadingIndicator* spinner = button->loadingIndicator();
  EXPECT_EQ(spinner->size(), QSize(16, 16));
  // Both edges are mapped into the button's coordinates, so their difference is the visible gap of
  // 8 between the entries and the circle.
  const int entriesBottom = button->entry(0)->mapTo(button, QPoint(0, button->entry(0)->height())).y();
  EXPECT_EQ(spinner->mapTo(button, QPoint(0, 0)).y() - entriesBottom, 8);

  button->setConfig(config(0, true));
  EXPECT_FALSE(button->isLoadingShown());
}

TEST_F(ModeToggleButtonTest, ControlModeConfigIsTwoNarrowEntriesWithoutLoading) {
  std::vector<std::optional<int>> chosen;
  const ModeToggleButtonConfig c =
      ModeToggleButtonFactory::controlMode(1, true, [&](std::optional<int> i) { chosen.push_back(i); });
  EXPECT_EQ(c.labels, (std::vector<QString>{"UVC", "ISP"}));
  EXPECT_EQ(c.width, 84);
  EXPECT_EQ(c.iconSize, 15);
  EXPECT_EQ(c.fontSize, 13);
  EXPECT_FALSE(c.isLoading);

  auto* button = show(c);
  EXPECT_FALSE(button->isLoadingShown());
  for (int i = 0; i < 2; ++i) {
    // The entries take exactly the config's 84, narrower than the 120 that the standard entries
    // have at least.
    EXPECT_EQ(button->entry(i)->width(), 84) << "the labels fit into the entry width";
    EXPECT_EQ(button->entry(i)->height(), 35);
  }
  EXPECT_EQ(button->entry(0)->label(), "UVC");
  QTest::mouseClick(button->entry(0), Qt::LeftButton);
  EXPECT_EQ(chosen, (std::vector<std::optional<int>>{0}));
}

TEST_F(ModeToggleButtonTest, NewLabelsReplaceTheEntriesEvenFromInsideATap) {
  ModeToggleButton* button = nullptr;
  ModeToggleButtonConfig c = ModeToggleButtonFactory::standard(0, true, false, {"Auto", "Manual"}, nullptr);
  // Assigned afterwards because it uses `button`, which gets its value only from `show`. The
  // callback replaces the entries while one of them is still handling the click, so the test waits
  // for the new count instead of reading it straight away.
  c.onToggle = [&](std::optional<int>) {
    button->setConfig(ModeToggleButtonFactory::standard(0, true, false, {"UVC", "ISP", "Other"}, nullptr));
  };
  button = show(c);
  QTest::mouseClick(button->entry(1), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return button->entryCount() == 3; }));
  EXPECT_EQ(button->entry(2)->label(), "Other");
}

// Whether the focus mark shows on `entry`: its line runs in the padding above the ring and label.
bool markShownOn(QWidget* entry) {
  const QImage image = entry->grab().toImage();
  const QColor mark = argb(0xFFB5CCD8);
  int marked = 0;
  // Ten pixels are left out at each end, and all those between must have the mark's colour. An
  // entry 120 wide is checked from x 10 to 109 and needs 100 matches.
  for (int x = 10; x < image.width() - 10; ++x) {
    if (image.pixelColor(x, 3) == mark) ++marked;
  }
  return marked >= image.width() - 20;
}

TEST_F(ModeToggleButtonTest, TabReachesEachEnabledEntryWithAMarkAndSpaceOrEnterChoosesIt) {
  // Created before the button and so ahead of it in Qt's tab order: Tab from here reaches entry 0,
  // and going backwards ends here again.
  auto* before = new QLineEdit(&window);
  auto* button = show(config(0, true));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addWidget(before);
  layout->addWidget(button);
  QApplication::setActiveWindow(&window);
  before->setFocus();
  kvtest::pump(20);
  // Sends the key to whichever widget has the focus at that moment, so a sequence of keys follows
  // the focus as it would for a user.
  const auto typed = [](Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
    kvtest::pump(10);
  };

  typed(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button->entry(0));
  EXPECT_TRUE(markShownOn(button->entry(0)));
  typed(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), button->entry(1));
  EXPECT_TRUE(markShownOn(button->entry(1)));
  EXPECT_FALSE(markShownOn(button->entry(0)));
  typed(Qt::Key_Space);
  typed(Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), button->entry(2));
  typed(Qt::Key_Return);
  typed(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), button->entry(1));
  // Space chose entry 1 and Return entry 2. The arrow keys in between moved only the focus, or
  // there would be more toggles.
  EXPECT_EQ(toggles, (std::vector<std::optional<int>>{1, 2}));

  // Disabled, the entries are no stops and keys on them choose nothing.
  typed(Qt::Key_Backtab);
  // Two steps back, from entry 1 over entry 0 to the line edit.
  typed(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), before);
  button->setConfig(config(0, false));
  typed(Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), button->entry(0));
  EXPECT_EQ(toggles.size(), 2u);
}

TEST_F(ModeToggleButtonTest, TheKeyboardStaysOnItsEntryWhenTheEntriesAreRebuilt) {
  ModeToggleButton* button = nullptr;
  ModeToggleButtonConfig c = ModeToggleButtonFactory::standard(0, true, false, {"Auto", "Manual"}, nullptr);
  c.onToggle = [&](std::optional<int>) {
    button->setConfig(ModeToggleButtonFactory::standard(1, true, false, {"UVC", "ISP", "Other"}, nullptr));
  };
  button = show(c);
  QApplication::setActiveWindow(&window);
  // The focus is put on the entry that the new config will also select, index 1, but the widget
  // found there afterwards belongs to the new set.
  button->entry(1)->setFocus();
  kvtest::pump(20);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // Waits for both conditions together, since the new entries and the return of the focus need not
  // come at the same moment.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return button->entryCount() == 3 && QApplication::focusWidget() == button->entry(1); }));
  EXPECT_TRUE(markShownOn(button->entry(1)));
}

}  // namespace
}  // namespace kv
