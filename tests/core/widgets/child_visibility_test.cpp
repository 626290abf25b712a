#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "core/widgets/child_visibility.h"

namespace {

using kv::setChildVisible;

struct Case {
  const char* name;
  bool parentShownFirst;  // the parent is on screen before the call
  bool hiddenBefore;      // the child was hidden on its own before the call
  bool fromParking;       // the child comes from a hidden parent of its own
};

class ChildVisibilityTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChildVisibilityTest, AShownChildIsOnScreenWithItsParent) {
  const Case& c = GetParam();
  QWidget window;
  window.resize(200, 100);
  QWidget parking;
  if (c.parentShownFirst) window.show();

  auto* child = new QWidget(c.fromParking ? &parking : &window);
  if (c.hiddenBefore) child->hide();
  if (c.fromParking) child->setParent(&window);
  setChildVisible(child, true);

  // Nothing is done early for a parent that is still hidden.
  if (!c.parentShownFirst && !c.hiddenBefore) {
    EXPECT_FALSE(child->testAttribute(Qt::WA_WState_Polished));
  }

  window.show();
  EXPECT_TRUE(child->isVisible());

  // Hidden again, it stays hidden when the parent shows again.
  setChildVisible(child, false);
  window.hide();
  window.show();
  EXPECT_FALSE(child->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildVisibilityTest,
                         ::testing::Values(Case{"new_in_hidden_parent", false, false, false},
                                           Case{"new_in_shown_parent", true, false, false},
                                           Case{"hidden_in_hidden_parent", false, true, false},
                                           Case{"hidden_in_shown_parent", true, true, false},
                                           Case{"moved_into_hidden_parent", false, false, true},
                                           Case{"moved_into_shown_parent", true, false, true},
                                           Case{"hidden_and_moved_into_shown_parent", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
