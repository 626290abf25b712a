/*
 * Clicks the close button of a dialog title bar and checks where the window buttons end, with and
 * without trailing space.
 */
#include <gtest/gtest.h>

#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/dialogs/dialog_title_bar.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "widget_test_support.h"

namespace kv {
namespace {

TEST(DialogTitleBarTest, CloseButtonClosesTheDialogOnlyAndTrailingSpaceIsKept) {
  kvtest::RootScope scope;
  QWidget window;
  window.resize(600, 100);
  int closes = 0;
  auto* plain = new DialogTitleBar(
      false, [&] { ++closes; }, &window);
  auto* paged = new DialogTitleBar(
      true, [] {}, &window);
  paged->move(0, 50);
  plain->resize(600, 40);
  paged->resize(600, 40);
  window.show();
  EXPECT_EQ(plain->height(), 40);
  EXPECT_TRUE(plain->windowButtons()->dialogMode());
  QTest::mouseClick(plain->windowButtons()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(plain->windowButtons()->geometry().right(), 599);
  // QRect::right() is left + width - 1, so a bar 600 wide ends at 599; with trailing space the
  // buttons end 50 pixels earlier, at 549.
  EXPECT_EQ(paged->windowButtons()->geometry().right(), 599 - 50);
}

}  // namespace
}  // namespace kv
