// Theme changes reach the views at once, or over the transition the application sets.
#include <gtest/gtest.h>

#include <QWidget>

#include "presentation/providers/theme_provider.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/common/theme_transition.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class ThemeTransitionTest : public ::testing::Test {
 protected:
  void TearDown() override { ThemeTransition::setDurationMs(0); }

  // Binds a widget and records the primary colour of every call.
  void bind() {
    bindTheme(&owner, [this](const ThemeColors& colors) { seen.push_back(colors.primaryColor); });
  }

  kvtest::RootScope scope;
  QWidget owner;
  std::vector<QColor> seen;
};

TEST_F(ThemeTransitionTest, WithoutADurationTheNewThemeIsShownAtOnce) {
  bind();
  const ThemeColors& green = PredefinedThemes::mountainGreen();
  kvtest::run(scope.theme()->changeTheme(green));
  EXPECT_EQ(themeColors(), green);
  EXPECT_EQ(seen.back(), green.primaryColor);
}

TEST_F(ThemeTransitionTest, TwoHundredMillisecondsPassThroughMixedColoursToTheNewTheme) {
  ThemeTransition::setDurationMs(200);
  bind();
  const ThemeColors blue = PredefinedThemes::oceanBlue();
  const ThemeColors& purple = PredefinedThemes::dreamPurple();
  ASSERT_EQ(themeColors(), blue);
  kvtest::run(scope.theme()->changeTheme(purple));
  EXPECT_EQ(scope.theme()->currentTheme(), purple);          // the holder has changed ...
  EXPECT_EQ(themeColors().primaryColor, blue.primaryColor);  // ... the views not yet
  EXPECT_EQ(themeColors().name, purple.name);
  EXPECT_TRUE(ThemeTransition::of(scope.theme().get())->isRunning());

  ASSERT_TRUE(kvtest::waitUntil([&] { return themeColors() == purple; }, 3000));
  EXPECT_FALSE(ThemeTransition::of(scope.theme().get())->isRunning());
  // Steps between the two: each colour lies between blue and purple.
  ASSERT_GT(seen.size(), 3u);
  const auto between = [](int a, int b, int x) { return x >= std::min(a, b) && x <= std::max(a, b); };
  for (const QColor& c : seen) {
    EXPECT_TRUE(between(blue.primaryColor.red(), purple.primaryColor.red(), c.red()));
    EXPECT_TRUE(between(blue.primaryColor.blue(), purple.primaryColor.blue(), c.blue()));
  }
  EXPECT_NE(seen[seen.size() / 2], blue.primaryColor);
  EXPECT_EQ(seen.back(), purple.primaryColor);
}

TEST(ThemeBlendTest, EndsAndMiddle) {
  const ThemeColors& a = PredefinedThemes::oceanBlue();
  const ThemeColors& b = PredefinedThemes::mountainGreen();
  EXPECT_EQ(ThemeTransition::blend(a, b, 1.0), b);
  ThemeColors start = ThemeTransition::blend(a, b, 0.0);
  start.name = a.name;
  EXPECT_EQ(start, a);
  const QColor mid = ThemeTransition::blend(a, b, 0.5).primaryColor;
  EXPECT_NEAR(mid.red(), (a.primaryColor.red() + b.primaryColor.red()) / 2.0, 1.0);
  EXPECT_NEAR(mid.green(), (a.primaryColor.green() + b.primaryColor.green()) / 2.0, 1.0);
}

}  // namespace
}  // namespace kv
