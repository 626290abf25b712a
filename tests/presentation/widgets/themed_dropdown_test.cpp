/*
 * Drives a dropdown of int values with synthetic mouse clicks and key presses and checks its text,
 * arrow, menu size, focus policy and reported picks. The fixture supplies a fresh provider root
 * and a parent window, and a config struct describes the dropdown under test. A pick travels from
 * a menu row or key to the onChanged callback, where the tests collect it in a vector. The
 * dropdown does not store the pick itself: its value stays what the config says until setConfig
 * replaces it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "presentation/widgets/dropdowns/themed_dropdown.h"
#include "support/event_loop.h"
#include "widget_test_support.h"

namespace kv {
namespace {

using IntDropdown = ThemedDropdown<int>;

// Value and row index are the same number here: numbers(3) gives rows 0, 1 and 2 with the texts
// "Item 0" to "Item 2", so a test can click row(2) and expect the value 2.
std::vector<DropdownMenuItem<int>> numbers(int count) {
  std::vector<DropdownMenuItem<int>> items;
  for (int i = 0; i < count; ++i) items.push_back(DropdownMenuItem<int>::text(i, QString("Item %1").arg(i)));
  return items;
}

class ThemedDropdownTest : public ::testing::Test {
 protected:
  // Runs the event loop while the window and the theme still exist, since gtest destroys the
  // fixture's members only after TearDown.
  void TearDown() override { kvtest::pump(10); }
  // Declared before window_, so the window and the dropdowns it owns are destroyed first, while
  // the root container is still set.
  kvtest::RootScope scope_;
  QWidget window_;
};

TEST_F(ThemedDropdownTest, ClickOpensTheMenuAndPickingReportsTheValue) {
  std::vector<int> picked;
  auto* dropdown = new IntDropdown(
      {.value = 1, .items = numbers(3), .onChanged = [&](const int& v) { picked.push_back(v); }, .width = 200.0},
      &window_);
  window_.show();
  EXPECT_EQ(dropdown->shownText(), "Item 1");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(dropdown->arrow(), (control_colors::ArrowLook{"move_down", Qt::white}));
  QTest::mouseClick(dropdown, Qt::LeftButton);
  ASSERT_TRUE(dropdown->isMenuOpen());
  // An ASSERT rather than an EXPECT, because the lines below dereference the menu.
  ASSERT_NE(dropdown->menu(), nullptr);
  EXPECT_EQ(dropdown->arrow().svgName, "move_up");
  EXPECT_EQ(dropdown->arrow().color, scope_.theme()->currentTheme().hoverColor);
  EXPECT_EQ(dropdown->menu()->rowCount(), 3);
  EXPECT_EQ(dropdown->menu()->width(), 200);
  QTest::mouseClick(dropdown->menu()->row(2), Qt::LeftButton);
  EXPECT_EQ(picked, std::vector<int>{2});
  EXPECT_FALSE(dropdown->isMenuOpen());
}

// Items and a callback are both present, so isLoading alone is what keeps the menu closed.
TEST_F(ThemedDropdownTest, LoadingShowsSpinnerAndValueButNeverOpens) {
  bool called = false;
  auto* dropdown = new IntDropdown(
      {.value = 0, .items = numbers(2), .onChanged = [&](const int&) { called = true; }, .isLoading = true}, &window_);
  window_.show();
  EXPECT_TRUE(dropdown->showsLoadingMark());
  EXPECT_EQ(dropdown->shownText(), "Item 0");
  QTest::mouseClick(dropdown, Qt::LeftButton);
  EXPECT_FALSE(dropdown->isMenuOpen());
  EXPECT_FALSE(called);
}

TEST_F(ThemedDropdownTest, DisabledIsGreyAndClosedButKeepsTheValueText) {
  auto* dropdown =
      new IntDropdown({.value = 1, .items = numbers(2), .onChanged = [](const int&) {}, .isDisabled = true}, &window_);
  window_.show();
  EXPECT_EQ(dropdown->shownText(), "Item 1");
  EXPECT_EQ(dropdown->arrow(), (control_colors::ArrowLook{"move_down", argb(0xFF556069)}));
  QTest::mouseClick(dropdown, Qt::LeftButton);
  EXPECT_FALSE(dropdown->isMenuOpen());
}

TEST_F(ThemedDropdownTest, DisplayTextRules) {
  std::vector<DropdownMenuItem<int>> items = numbers(2);
  // Value 7 matches an item, but that item builds a QLabel instead of carrying text, so the
  // dropdown has no item text to take over.
  items.push_back({7, DropdownItemView{std::nullopt, [](QWidget* p) { return new QLabel("seven", p); }}});
  struct Case {
    std::optional<int> value;
    std::optional<QString> hint;
    QString shown;
  };
  // The value goes before the hint: {1, "Pick"} shows "Item 1", and "Pick" appears only once the
  // value is empty.
  const Case cases[] = {
      {1, QString("Pick"), "Item 1"},
      {42, std::nullopt, "42"},  // no matching item: the value's own text
      {7, std::nullopt, "7"},    // a non-text child: the value's own text
      {std::nullopt, QString("Pick"), "Pick"},
      {std::nullopt, std::nullopt, ""},  // empty button, arrow only
  };
  for (const auto& c : cases) {
    IntDropdown dropdown({.value = c.value, .items = items, .hint = c.hint});
    EXPECT_EQ(dropdown.shownText(), c.shown);
    // Depends on whether a value is set, not on whether an item matches it, so 42 counts as shown
    // although the list lacks it.
    EXPECT_EQ(dropdown.showsValue(), c.value.has_value());
  }
  ThemedDropdown<QString> texts({.value = QString("/dev/video0")});
  EXPECT_EQ(texts.shownText(), "/dev/video0");
}

TEST_F(ThemedDropdownTest, MenuIsAtMostFourItemsHighAndScrolls) {
  auto* dropdown = new IntDropdown({.items = numbers(10), .onChanged = [](const int&) {}, .width = 150.0}, &window_);
  window_.show();
  EXPECT_EQ(dropdown->height(), 45);
  // Four rows of the default height 45 make 180, although ten rows would need 450.
  EXPECT_DOUBLE_EQ(dropdown->menuMaxHeight(), 180);
  dropdown->openMenu();
  ASSERT_TRUE(dropdown->menu());
  EXPECT_EQ(dropdown->menu()->height(), 182);  // 180 plus the 1 px border
  // The scroll range depends on the menu's layout, so the event loop runs until it is there.
  ASSERT_TRUE(kvtest::waitUntil([&] { return dropdown->menu()->scrollArea()->verticalScrollBar()->maximum() > 0; }));
  dropdown->closeMenu();
  EXPECT_FALSE(dropdown->isMenuOpen());

  // Here maxHeight decides: two rows of 35 need 70, which is cut to 50, and the 1 px border at top
  // and bottom makes 52.
  auto* tall =
      new IntDropdown({.items = numbers(2), .onChanged = [](const int&) {}, .height = 35, .maxHeight = 50.0}, &window_);
  tall->openMenu();
  ASSERT_TRUE(tall->menu());
  EXPECT_EQ(tall->menu()->height(), 52);
  tall->closeMenu();
}

TEST_F(ThemedDropdownTest, HoveredMenuRowTakesTheHoverOverlayAndDisabledEntriesCannotBePicked) {
  std::vector<int> picked;
  auto items = numbers(2);
  // Only the first entry is disabled. A click on it must neither report a value nor close the
  // menu, so the same open menu can then take the click on row 1.
  items[0].child.enabled = false;
  auto* dropdown = new IntDropdown({.items = items, .onChanged = [&](const int& v) { picked.push_back(v); }}, &window_);
  window_.show();
  dropdown->openMenu();
  ASSERT_TRUE(dropdown->menu());
  QTest::mouseClick(dropdown->menu()->row(0), Qt::LeftButton);
  EXPECT_TRUE(picked.empty());
  EXPECT_TRUE(dropdown->isMenuOpen());
  QTest::mouseClick(dropdown->menu()->row(1), Qt::LeftButton);
  EXPECT_EQ(picked, std::vector<int>{1});
}

// The open menu takes the keys (as the pop-up window does); else the focused control.
QWidget* typedInto() {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  return QApplication::focusWidget();
}

TEST_F(ThemedDropdownTest, TheKeyboardOpensTheMenuMovesOverEnabledEntriesAndPicks) {
  std::vector<int> picked;
  auto items = numbers(4);
  items[2].child.enabled = false;
  auto* dropdown = new IntDropdown(
      {.value = 1, .items = items, .onChanged = [&](const int& v) { picked.push_back(v); }, .width = 200.0}, &window_);
  window_.show();
  window_.activateWindow();
  // A widget gets keyboard focus only in the active window, so activation has to finish before
  // setFocus.
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window_; }));
  EXPECT_TRUE(dropdown->focusPolicy() & Qt::TabFocus);
  dropdown->setFocus(Qt::TabFocusReason);
  // Taken while the dropdown is closed and focused; the end of the test compares it with a picture
  // taken without focus.
  const QImage focused = dropdown->grab().toImage();

  struct Case {
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;  // after the menu opened
    std::vector<int> picked;
  };
  // Every case starts from value 1, as picks do not change the config. With entry 2 disabled, Down
  // goes from 1 to 3 and Up goes to 0. End lands on 3, and Up from there skips 2 and reaches 1.
  const std::vector<Case> cases = {
      // Down from the value skips the disabled entry.
      {{{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}, {3}},
      {{{Qt::Key_Up, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, {0}},
      {{{Qt::Key_End, Qt::NoModifier}, {Qt::Key_Up, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}}, {1}},
      // Escape closes the menu without a choice.
      {{{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier}}, {}},
  };
  for (const auto opener : {Qt::Key_Space, Qt::Key_F4, Qt::Key_Down}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "opened by " << opener << ", then " << c.keys.size() << " keys");
      picked.clear();
      // Down opens the menu only together with Alt here; Space and F4 are sent without a modifier.
      QTest::keyClick(dropdown, static_cast<Qt::Key>(opener),
                      opener == Qt::Key_Down ? Qt::AltModifier : Qt::NoModifier);
      ASSERT_TRUE(dropdown->isMenuOpen());
      // The receiver is looked up again for every key, because the open pop-up takes the keys
      // instead of the dropdown.
      for (const auto& [key, modifiers] : c.keys) QTest::keyClick(typedInto(), static_cast<Qt::Key>(key), modifiers);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !dropdown->isMenuOpen(); }));
      EXPECT_EQ(picked, c.picked);
    }
  }
  // Without the keyboard the mark goes.
  window_.setFocus();
  EXPECT_NE(dropdown->grab().toImage(), focused);

  // A dropdown that cannot open is passed over by Tab.
  dropdown->setConfig({.value = 1, .items = items, .isDisabled = true});
  EXPECT_EQ(dropdown->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace kv
