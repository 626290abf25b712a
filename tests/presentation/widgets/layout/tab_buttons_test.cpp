#include "presentation/widgets/layout/tab_buttons.h"

#include <gtest/gtest.h>

#include <QTest>

#include "presentation/widgets/widget_test_support.h"

namespace kv {
namespace {

const QColor kTabOrange = argb(0xFFF56323);
const QColor kWhite = argb(0xFFFFFFFF);
const QColor kNavy = argb(0xFF003A66);

TEST(TabButtonLook, FirstStateThatHoldsDecidesTheColours) {
  struct Case {
    bool selected, hovered, pressed;
    QColor fill, text;
    const TextStyle* style;
  };
  const Case cases[] = {
      {true, false, false, kTabOrange, kWhite, &TabButtonTheme::selectedStyle()},
      {true, true, true, kTabOrange, kWhite, &TabButtonTheme::selectedStyle()},
      {false, true, false, kTabOrange, kWhite, &TabButtonTheme::hoveredStyle()},
      {false, true, true, kTabOrange, kWhite, &TabButtonTheme::hoveredStyle()},
      {false, false, true, kTabOrange, kWhite, &TabButtonTheme::normalStyle()},
      {false, false, false, kWhite, kNavy, &TabButtonTheme::normalStyle()},
  };
  for (const auto& c : cases) {
    const TabButtonLook look = tabButtonLook(c.selected, c.hovered, c.pressed);
    EXPECT_EQ(look.fill, c.fill) << c.selected << c.hovered << c.pressed;
    EXPECT_EQ(look.textColor, c.text) << c.selected << c.hovered << c.pressed;
    EXPECT_EQ(look.textStyle, *c.style) << c.selected << c.hovered << c.pressed;
  }
  EXPECT_EQ(TabButtonTheme::normalStyle().weight, 500);
  EXPECT_EQ(TabButtonTheme::normalStyle().color, kNavy);
  EXPECT_EQ(TabButtonTheme::selectedStyle().color, kWhite);
}

class TabButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    row = std::make_unique<TabButtons>(TabType::settings, [this](TabType tab) { changes.push_back(tab); });
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get()));
  }
  kvtest::RootScope scope;
  std::vector<TabType> changes;
  std::unique_ptr<TabButtons> row;
};

TEST_F(TabButtonsTest, ShowsTheThreeTabsInOrderAtTheirSize) {
  EXPECT_EQ(row->button(TabType::settings)->text(), "Settings");
  EXPECT_EQ(row->button(TabType::tools)->text(), "Tools");
  EXPECT_EQ(row->button(TabType::simulation)->text(), "Simulation");
  EXPECT_EQ(row->button(TabType::tools)->size(), QSize(150, 33));
  EXPECT_LT(row->button(TabType::settings)->x(), row->button(TabType::tools)->x());
  EXPECT_LT(row->button(TabType::tools)->x(), row->button(TabType::simulation)->x());
  EXPECT_EQ(row->button(TabType::tools)->x() - row->button(TabType::settings)->geometry().right() - 1, 20);
  EXPECT_TRUE(row->button(TabType::settings)->isSelected());
  EXPECT_EQ(row->button(TabType::settings)->currentLook().fill, kTabOrange);
  EXPECT_EQ(row->button(TabType::tools)->currentLook().fill, kWhite);
}

TEST_F(TabButtonsTest, ClickingAnotherTabSelectsItAndReportsItOnce) {
  QTest::mouseClick(row->button(TabType::tools), Qt::LeftButton);
  EXPECT_EQ(changes, std::vector<TabType>{TabType::tools});
  EXPECT_EQ(row->selectedTab(), TabType::tools);
  EXPECT_TRUE(row->button(TabType::tools)->isSelected());
  EXPECT_FALSE(row->button(TabType::settings)->isSelected());
  EXPECT_EQ(row->button(TabType::settings)->currentLook().textColor, kNavy);
}

TEST_F(TabButtonsTest, ClickingTheSelectedTabDoesNothing) {
  QTest::mouseClick(row->button(TabType::settings), Qt::LeftButton);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(row->button(TabType::settings)->isSelected());
}

TEST_F(TabButtonsTest, SelectedButtonStaysOrangeWhileHoveredOrPressed) {
  SingleTabButton* selected = row->button(TabType::settings);
  kvtest::hover(selected);
  EXPECT_TRUE(selected->isHovered());
  QTest::mousePress(selected, Qt::LeftButton);
  EXPECT_TRUE(selected->isPressedDown());
  EXPECT_EQ(selected->currentLook().fill, kTabOrange);
  EXPECT_EQ(selected->currentLook().textColor, kWhite);
  QTest::mouseRelease(selected, Qt::LeftButton);

  SingleTabButton* other = row->button(TabType::simulation);
  kvtest::hover(other);
  EXPECT_EQ(other->currentLook().fill, kTabOrange);
  kvtest::unhover(other);
  EXPECT_EQ(other->currentLook().fill, kWhite);
}

TEST_F(TabButtonsTest, TheOwnerShowingAnotherTabSelectsItWithoutAReport) {
  row->setCurrentTab(TabType::simulation);
  EXPECT_EQ(row->selectedTab(), TabType::simulation);
  EXPECT_TRUE(row->button(TabType::simulation)->isSelected());
  EXPECT_TRUE(changes.empty());
  // Now a click on Settings is a change again.
  QTest::mouseClick(row->button(TabType::settings), Qt::LeftButton);
  EXPECT_EQ(changes, std::vector<TabType>{TabType::settings});
}

}  // namespace
}  // namespace kv
