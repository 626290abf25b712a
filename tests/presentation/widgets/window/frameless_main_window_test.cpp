/*
 * Tests a frameless main window together with the desktop window service, the state manager and
 * the clean-up service, using the real objects. Mouse drags on the edge strips and the title bar
 * go in, and the window's geometry is read back. Close requests pass through the clean-up service,
 * whose replaced hooks append their steps to a shared event list. The services are process-wide
 * singletons, so the fixture resets them before and after a test.
 */
#include "presentation/widgets/window/frameless_main_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/async.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/widget_test_support.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// The real desktop service over a real frameless window; the process exit is a fake.
class FramelessMainWindowTest : public ::testing::Test {
 protected:
  // The clean-up service is reset first, so that hooks of an earlier test are gone before new ones
  // are set. The window service has to be installed before the state manager is used, and
  // initialize() runs to its end before the window is moved.
  void SetUp() override {
    auto& cleanup = AppCleanupService::instance();
    cleanup.resetForTesting();
    // Replaces the waiting time with zero, so that the clean-up finishes within the test's time
    // limit.
    cleanup.setDelay([](int) { return kv::delay(0); });
    cleanup.setResetServiceLocator([this]() { events.push_back("cleanup"); });
    cleanup.setFinalFlush([this]() { events.push_back("flush log"); });
    cleanup.setExitFunction([this](int code) { events.push_back("exit " + std::to_string(code)); });
    service = std::make_shared<WindowServiceDesktop>(window.controller());
    WindowServiceFactory::setInstance(service);
    WindowStateManager::instance().resetForTesting();
    kvtest::run(service->initialize());
    window.move(100, 100);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window.isVisible(); }));
  }
  // The hooks capture this fixture, so they must be dropped before it is destroyed.
  void TearDown() override {
    AppCleanupService::instance().resetForTesting();
    WindowServiceFactory::setInstance(nullptr);
    WindowStateManager::instance().resetForTesting();
  }
  // Matches the whole combination: asking for LeftEdge does not return the top-left corner.
  // Returns null if no strip has exactly these edges, and the tests use the result unchecked.
  ResizeEdge* edge(Qt::Edges edges) const {
    for (auto* e : window.resizeEdges()) {
      if (e->edges() == edges) return e;
    }
    return nullptr;
  }
  // Presses on `widget`, moves the pointer by `delta` and releases it there.
  static void dragBy(QWidget* widget, QPoint delta) {
    // Positions are in the widget's own coordinates, so delta is the distance from the widget's
    // centre.
    const QPoint start = widget->rect().center();
    QTest::mousePress(widget, Qt::LeftButton, {}, start);
    QTest::mouseMove(widget, start + delta);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, start + delta);
  }

  kvtest::RootScope root;
  // Declared before service, so the fixture lets go of the service before the window whose
  // controller it was given is destroyed.
  FramelessMainWindow window;
  std::shared_ptr<WindowServiceDesktop> service;
  std::vector<std::string> events;
};

TEST_F(FramelessMainWindowTest, ShownFramelessAtTheStartSizeWithTheMinimumSize) {
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.minimumSize(), QSize(1280, 720));
  // The start width of 1200 is below the minimum width.
  EXPECT_EQ(window.size(), QSize(1280, 800));
  EXPECT_EQ(window.windowTitle(), "KoviraViewer");
  EXPECT_TRUE(window.preventClose());
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1280, 800}));
  EXPECT_TRUE(kvtest::run(service->shouldSwitchToWideLayout()));
}

TEST_F(FramelessMainWindowTest, ThinBordersAlongEveryEdge) {
  const int b = FramelessMainWindow::kResizeBorder;
  // The corners take b by b pixels each, so a side strip starts at b and is 2 * b shorter than the
  // window's side.
  EXPECT_EQ(edge(Qt::RightEdge)->geometry(), QRect(1280 - b, b, b, 800 - 2 * b));
  EXPECT_EQ(edge(Qt::TopEdge)->geometry(), QRect(b, 0, 1280 - 2 * b, b));
  EXPECT_EQ(edge(Qt::BottomEdge | Qt::LeftEdge)->geometry(), QRect(0, 800 - b, b, b));
  EXPECT_EQ(edge(Qt::LeftEdge)->cursor().shape(), Qt::SizeHorCursor);
  EXPECT_EQ(edge(Qt::TopEdge | Qt::LeftEdge)->cursor().shape(), Qt::SizeFDiagCursor);
  EXPECT_EQ(edge(Qt::TopEdge | Qt::RightEdge)->cursor().shape(), Qt::SizeBDiagCursor);
  for (auto* e : window.resizeEdges()) EXPECT_TRUE(e->isVisible());
  // A maximised window has no edges to pull, so the strips must be hidden, not merely inactive.
  window.showMaximized();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.isMaximized(); }));
  for (auto* e : window.resizeEdges()) EXPECT_FALSE(e->isVisible());
}

TEST_F(FramelessMainWindowTest, BordersResizeTheWindowAndKeepTheMinimumSize) {
  dragBy(edge(Qt::RightEdge), {100, 0});
  EXPECT_EQ(window.size(), QSize(1380, 800));
  // A corner changes both sides at once: 1380 + 20 is 1400 and 800 + 50 is 850.
  dragBy(edge(Qt::BottomEdge | Qt::RightEdge), {20, 50});
  EXPECT_EQ(window.size(), QSize(1400, 850));
  const QPoint before = window.pos();
  // Pulling the left edge 500 px inwards would leave 1400 - 500 = 900, below the minimum of 1280.
  // Only 120 px are applied, so x grows by 120 and the right edge stays where it was.
  dragBy(edge(Qt::LeftEdge), {500, 0});
  EXPECT_EQ(window.width(), 1280);
  EXPECT_EQ(window.x(), before.x() + 120);
  // QRect::right() is x + width - 1, hence the last - 1.
  EXPECT_EQ(window.geometry().right(), before.x() + 1400 - 1);
}

TEST_F(FramelessMainWindowTest, DraggingTheEmptyStripMovesTheWindowOtherPartsDoNot) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  auto* titleBar = new CustomTitleBar;
  column->addWidget(titleBar);
  column->addStretch();
  window.setContent(content);
  ASSERT_TRUE(kvtest::settle());  // the content is laid out

  QPoint start = window.pos();
  dragBy(titleBar->draggableArea(), {50, 25});
  EXPECT_EQ(window.pos(), start + QPoint(50, 25));
  EXPECT_FALSE(window.isFollowingPointer());

  start = window.pos();
  dragBy(titleBar->settingsMenu(), {-40, 30});
  // Closes the menu in case the press opened it, so that it cannot take the next drag.
  titleBar->settingsMenu()->closeMenu();
  // The release lies 60 px to the left of the press, outside the button, so it counts neither as a
  // window drag nor as a click that minimises.
  dragBy(titleBar->windowButtons()->minimizeButton(), {-60, 30});
  EXPECT_EQ(window.pos(), start);
  EXPECT_FALSE(window.isMinimized());
}

TEST_F(FramelessMainWindowTest, ACloseRequestRunsTheCleanUpOnceThenClosesAndExits) {
  window.close();
  // The second request comes before the first one's clean-up has ended; the event list must still
  // hold each step once.
  window.close();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !events.empty() && events.back() == "exit 0"; }));
  EXPECT_EQ(events, (std::vector<std::string>{"cleanup", "flush log", "exit 0"}));
  EXPECT_FALSE(window.isVisible());
  // The window refuses to close while preventClose is set, so the clean-up has to lift it before
  // the window can go.
  EXPECT_FALSE(window.preventClose());
}

TEST_F(FramelessMainWindowTest, MaximiseAndRestoreReachTheWindowState) {
  auto& state = WindowStateManager::instance();
  kvtest::run(state.initialize());
  EXPECT_EQ(state.isMaximized(), false);
  window.showMaximized();
  ASSERT_TRUE(kvtest::waitUntil([&] { return state.isMaximized() == true; }));
  window.showNormal();
  ASSERT_TRUE(kvtest::waitUntil([&] { return state.isMaximized() == false; }));
  // The window was just restored, so the toggle maximises it. This time the change starts at the
  // state manager and not at the window, and both must agree when the task ends.
  kvtest::run(state.toggleMaximize());
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(state.isMaximized(), true);
}

}  // namespace
}  // namespace kv
