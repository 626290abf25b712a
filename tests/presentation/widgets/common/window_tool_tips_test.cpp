#include "presentation/widgets/common/window_tool_tips.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// A window with a button that has a tooltip, and the pointer moved through the window.
class WindowToolTipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tips = WindowToolTips::install();
    window.resize(600, 400);
    button = new QPushButton("Grid", &window);
    button->setGeometry(250, 330, 100, 60);
    button->setToolTip("Rule of Thirds");
    plain = new QWidget(&window);
    plain->setGeometry(0, 0, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void moveTo(QPoint at) { QTest::mouseMove(window.windowHandle(), at); }

  kvtest::RootScope scope;
  WindowToolTips* tips = nullptr;
  QWidget window;
  QPushButton* button = nullptr;
  QWidget* plain = nullptr;
};

TEST_F(WindowToolTipsTest, ARestingPointerShowsTheTextInsideTheWindowAndLeavingHidesIt) {
  moveTo({50, 50});
  moveTo({300, 360});
  EXPECT_EQ(tips->shownBox(), nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return tips->shownBox() != nullptr; }, 5000));
  QWidget* box = tips->shownBox();
  EXPECT_EQ(tips->shownText(), "Rule of Thirds");
  EXPECT_EQ(box->parentWidget(), &window);
  // Inside the window, above the button (no room below it).
  EXPECT_TRUE(window.rect().contains(box->geometry()));
  EXPECT_LE(box->geometry().bottom(), button->geometry().top());

  // What a person sees: the dark box with light text, painted into the window itself.
  const QImage shot = window.grab().toImage();
  const QPoint inside = box->geometry().topLeft() + QPoint(3, box->height() / 2);
  EXPECT_LT(shot.pixelColor(inside).lightness(), 150);
  int light = 0;
  for (int x = box->x(); x <= box->geometry().right(); ++x) {
    if (shot.pixelColor(x, box->geometry().center().y()).lightness() > 200) ++light;
  }
  EXPECT_GT(light, 3) << "no text drawn";

  moveTo({50, 50});
  EXPECT_EQ(tips->shownBox(), nullptr);
}

TEST_F(WindowToolTipsTest, APressOrAHiddenWidgetEndsItAndTheToolkitWindowNeverShows) {
  moveTo({300, 360});
  ASSERT_TRUE(kvtest::waitUntil([&] { return tips->shownBox() != nullptr; }, 5000));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 360));
  EXPECT_EQ(tips->shownBox(), nullptr);

  // The toolkit's help event for the button is taken: no separate tooltip window opens.
  QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), button->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(button, &help);
  EXPECT_FALSE(QToolTip::isVisible());

  moveTo({50, 50});
  moveTo({300, 360});
  ASSERT_TRUE(kvtest::waitUntil([&] { return tips->shownBox() != nullptr; }, 5000));
  button->hide();
  EXPECT_EQ(tips->shownBox(), nullptr);
  // A widget without a tooltip shows nothing.
  moveTo({50, 50});
  kvtest::pump(WindowToolTips::kDelayMs + 100);
  EXPECT_EQ(tips->shownBox(), nullptr);
}

}  // namespace
}  // namespace kv
