/*
 * Tests the minimise, maximise and close buttons and the title bar against a window service that
 * only records its calls. A click goes through the state manager or the service to the recorder,
 * and the state it answers comes back as the button's icon and clickability. Tests can hold that
 * answer back to look at the button while the state is pending. The fixture installs the recorder
 * before resetting the state manager, so that queries in the test reach this recorder.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "core/app_services/window_service.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/async.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/widget_test_support.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// Stands in for the native window: maximize and unmaximize change the flag that isMaximized
// reports, so a toggle has a visible effect.
class RecordingWindow : public WindowServiceInterface {
 public:
  bool maximized = false;
  std::optional<Completer<bool>> answerGate;  // holds isMaximized while set
  std::vector<std::string> calls;

  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<WindowSize> getCurrentSize() override { co_return WindowSize{1920, 1080}; }
  QCoro::Task<> ensureMinimumSize() override { co_return; }
  QCoro::Task<> startDragging() override {
    calls.push_back("startDragging");
    co_return;
  }
  QCoro::Task<bool> isMaximized() override {
    if (answerGate) {
      // Awaits a local copy, because the test empties answerGate while this coroutine is
      // suspended.
      Completer<bool> gate = *answerGate;
      co_await gate;
    }
    // Read after the wait, so the answer is the flag at that moment; the value the gate was
    // completed with is ignored.
    co_return maximized;
  }
  QCoro::Task<> maximize() override {
    calls.push_back("maximize");
    maximized = true;
    co_return;
  }
  QCoro::Task<> unmaximize() override {
    calls.push_back("unmaximize");
    maximized = false;
    co_return;
  }
  QCoro::Task<> minimize() override {
    calls.push_back("minimize");
    co_return;
  }
  QCoro::Task<> close() override {
    calls.push_back("close");
    co_return;
  }
};

class WindowControlButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowServiceFactory::setInstance(window);
    WindowStateManager::instance().resetForTesting();
  }
  void TearDown() override {
    WindowServiceFactory::setInstance(nullptr);
    WindowStateManager::instance().resetForTesting();
  }
  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  kvtest::RootScope root;
  std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
};

TEST_F(WindowControlButtonsTest, MaximiseButtonWaitsForTheStateThenRestoresAMaximisedWindow) {
  window->maximized = true;
  // Set before the buttons are created, so that their first query of the state is already held.
  window->answerGate = Completer<bool>();
  WindowControlButtons buttons;
  buttons.show();
  auto* maximize = buttons.maximizeButton();
  EXPECT_EQ(maximize->config().svgName, "full_screen");
  EXPECT_FALSE(maximize->isClickable());

  // The copy shares its completion with the one being awaited. The member is emptied before
  // completing, so later queries are answered at once.
  Completer<bool> gate = *window->answerGate;
  window->answerGate.reset();
  gate.complete(true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return maximize->isClickable(); }));
  EXPECT_EQ(maximize->config().svgName, "normal_screen");

  click(maximize);
  ASSERT_TRUE(kvtest::waitUntil([&] { return maximize->config().svgName == "full_screen"; }));
  EXPECT_EQ(window->calls, (std::vector<std::string>{"unmaximize"}));
  EXPECT_TRUE(maximize->isClickable());
}

TEST_F(WindowControlButtonsTest, TwoQuickPressesToggleOnce) {
  WindowControlButtons buttons;
  buttons.show();
  auto* maximize = buttons.maximizeButton();
  // The first state answer has to be in before the gate is set, so that the gate holds only the
  // query made by the toggle.
  ASSERT_TRUE(kvtest::waitUntil([&] { return maximize->isClickable(); }));
  window->answerGate = Completer<bool>();
  click(maximize);
  EXPECT_FALSE(maximize->isClickable());
  // Falls into the time when the button is not clickable, so it must not add a second toggle.
  click(maximize);
  Completer<bool> gate = *window->answerGate;
  window->answerGate.reset();
  // The true only opens the gate. The window's own flag is still false, so the toggle calls
  // maximize and the icon becomes "normal_screen".
  gate.complete(true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return maximize->isClickable(); }));
  EXPECT_EQ(window->calls, (std::vector<std::string>{"maximize"}));
  EXPECT_EQ(maximize->config().svgName, "normal_screen");
}

TEST_F(WindowControlButtonsTest, MinimiseAndCloseReachTheWindowService) {
  WindowControlButtons buttons;
  buttons.show();
  click(buttons.minimizeButton());
  click(buttons.closeButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->calls.size() == 2; }));
  EXPECT_EQ(window->calls, (std::vector<std::string>{"minimize", "close"}));
}

TEST_F(WindowControlButtonsTest, InADialogTheCloseButtonClosesOnlyTheDialog) {
  WindowControlButtons buttons(true);
  int closedDialogs = 0;
  buttons.setOnDialogClose([&] { ++closedDialogs; });
  buttons.show();
  click(buttons.closeButton());
  // Lets a wrongly started service call show up before the list is checked for being empty.
  kvtest::pump(5);
  EXPECT_EQ(closedDialogs, 1);
  EXPECT_TRUE(window->calls.empty());

  // No callback is set this time, so the request is observed through the closeRequested signal.
  // The window service must stay untouched here as well.
  WindowControlButtons signalling(true);
  int requests = 0;
  QObject::connect(&signalling, &WindowControlButtons::closeRequested, [&] { ++requests; });
  signalling.show();
  click(signalling.closeButton());
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(WindowControlButtonsTest, ButtonsFollowTheStateOnlyWhileShown) {
  auto& state = WindowStateManager::instance();
  WindowControlButtons buttons;
  buttons.show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return buttons.maximizeButton()->isClickable(); }));
  window->maximized = true;
  kvtest::run(state.refresh());
  EXPECT_EQ(buttons.maximizeButton()->config().svgName, "normal_screen");
  // While hidden, the buttons ignore the refresh that follows and keep the old icon. Showing them
  // again is enough to catch up with the state, without another refresh.
  buttons.hide();
  window->maximized = false;
  kvtest::run(state.refresh());
  EXPECT_EQ(buttons.maximizeButton()->config().svgName, "normal_screen");
  buttons.show();
  EXPECT_EQ(buttons.maximizeButton()->config().svgName, "full_screen");
}

TEST_F(WindowControlButtonsTest, TitleBarHoldsStripMenuAndButtons) {
  CustomTitleBar bar;
  bar.resize(1600, CustomTitleBar::kHeight);
  bar.show();
  EXPECT_EQ(bar.height(), 40);
  EXPECT_LT(bar.draggableArea()->x(), bar.settingsMenu()->x());
  EXPECT_LT(bar.settingsMenu()->x(), bar.windowButtons()->x());
  // QRect::right() is the last column inside the rectangle, so width - 1 means flush with the
  // bar's right end.
  EXPECT_EQ(bar.windowButtons()->geometry().right(), bar.width() - 1);
  EXPECT_FALSE(bar.windowButtons()->dialogMode());
  // A press without a move is enough to ask the service for a drag, and it must ask exactly once.
  QTest::mousePress(bar.draggableArea(), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(bar.draggableArea(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(window->calls, (std::vector<std::string>{"startDragging"}));
}

}  // namespace
}  // namespace kv
