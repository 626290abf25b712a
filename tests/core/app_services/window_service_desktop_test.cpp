/*
 * Checks WindowServiceDesktop against a controller that records its commands and a clean-up
 * service whose delay, reset, flush and exit steps are replaced, so closing records "exit 0"
 * instead of ending the test process. Two ordered lists carry most assertions: controller->calls
 * holds what the window was told, events holds the shutdown steps. Control also runs the other
 * way, since the service registers itself as listener and tests fire close and maximise events
 * through that pointer. The clean-up service and the window service factory are process-wide and
 * must be reset around each test.
 */
#include "core/app_services/window_service_desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// The casts keep decimals out of the text, so expectations can read "setSize 1200x800".
std::string sizeText(WindowSize size) {
  return std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
}

// Commands append to calls, while queries answer from the flags and leave no trace. Only maximize
// and unmaximize also change their flag; restore and leaveFullScreen are recorded without effect
// on the state.
class FakeController : public DesktopWindowController {
 public:
  std::vector<std::string> calls;
  bool fullScreen = false, maximized = false, minimized = false, failSize = false;
  WindowSize currentSize{1280, 800};
  Completer<bool> ready;
  DesktopWindowListener* listener = nullptr;

  // Ready by default, so initialize() can run through. A test that wants to hold the preparation
  // assigns a fresh Completer before calling it.
  FakeController() { ready.complete(true); }

  QCoro::Task<> waitUntilReadyToShow() override {
    // Waiting on a local copy ties this call to the completer it started with, even if the member
    // is replaced meanwhile.
    Completer<bool> wait = ready;
    co_await wait;
    calls.push_back("ready");
  }
  void hideTitleBar() override { calls.push_back("hideTitleBar"); }
  bool isFullScreen() override { return fullScreen; }
  void leaveFullScreen() override { calls.push_back("leaveFullScreen"); }
  bool isMaximized() override { return maximized; }
  bool isMinimized() override { return minimized; }
  void maximize() override {
    calls.push_back("maximize");
    maximized = true;
  }
  void unmaximize() override {
    calls.push_back("unmaximize");
    maximized = false;
  }
  void restore() override { calls.push_back("restore"); }
  void minimize() override { calls.push_back("minimize"); }
  void setSize(WindowSize size) override { calls.push_back("setSize " + sizeText(size)); }
  void setMinimumSize(WindowSize size) override { calls.push_back("setMinimumSize " + sizeText(size)); }
  void setTransparentBackground() override { calls.push_back("transparent"); }
  void setTitle(const std::string& title) override { calls.push_back("title " + title); }
  void show() override { calls.push_back("show"); }
  void setPreventClose(bool prevent) override {
    calls.push_back(std::string("preventClose ") + (prevent ? "on" : "off"));
  }
  WindowSize size() override {
    if (failSize) throw Exception("no window");
    return currentSize;
  }
  void startDragging() override { calls.push_back("startDragging"); }
  void close() override { calls.push_back("close"); }
  void setListener(DesktopWindowListener* l) override {
    listener = l;
    calls.push_back(l ? "listen" : "stop listening");
  }
};

class WindowServiceDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The singleton may still carry hooks from another test, so it is reset before the new ones go
    // in. Those capture this, which is why TearDown resets it again.
    cleanup().resetForTesting();
    cleanup().setDelay([](int) { return kv::delay(0); });
    cleanup().setResetServiceLocator([this]() { events.push_back("cleanup"); });
    cleanup().setFinalFlush([this]() { events.push_back("flush log"); });
    cleanup().setExitFunction([this](int code) { events.push_back("exit " + std::to_string(code)); });
    service = std::make_shared<WindowServiceDesktop>(controller);
  }
  void TearDown() override {
    cleanup().resetForTesting();
    // Releases the service that one test places in the factory, so it does not outlive its
    // fixture.
    WindowServiceFactory::setInstance(nullptr);
  }
  static AppCleanupService& cleanup() { return AppCleanupService::instance(); }

  std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
  std::shared_ptr<WindowServiceDesktop> service;
  std::vector<std::string> events;
};

TEST_F(WindowServiceDesktopTest, InitializePreparesTheWindowAndReturnsBeforeItIsShown) {
  controller->ready = Completer<bool>();
  // All three flags are set so that leaving full screen, unmaximizing and restoring each have a
  // reason to appear in the sequence.
  controller->fullScreen = true;
  controller->maximized = true;
  controller->minimized = true;
  kvtest::run(service->initialize());
  // initialize() has returned although the window is not ready; only the listener is registered so
  // far.
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"listen"}));

  // No event loop turn lies between complete() and the check, so the suspended preparation has to
  // resume and finish inside this call.
  controller->ready.complete(true);
  EXPECT_EQ(controller->calls,
            (std::vector<std::string>{"listen", "ready", "hideTitleBar", "leaveFullScreen", "unmaximize", "restore",
                                      "setSize 1200x800", "setMinimumSize 1280x720", "transparent",
                                      "title KoviraViewer", "show", "preventClose on"}));
}

// Without a controller initialize() still returns and the size falls back to 1200x800; attaching
// the controller later runs the postponed preparation from "listen" to "preventClose on".
TEST_F(WindowServiceDesktopTest, PreparationWaitsForTheWindowToBeAttached) {
  auto detached = std::make_shared<WindowServiceDesktop>();
  kvtest::run(detached->initialize());
  EXPECT_EQ(kvtest::run(detached->getCurrentSize()), (WindowSize{1200, 800}));
  detached->attachController(controller);
  EXPECT_EQ(controller->calls.front(), "listen");
  EXPECT_EQ(controller->calls.back(), "preventClose on");
}

TEST_F(WindowServiceDesktopTest, SizeAndTheWideLayoutRule) {
  struct Case {
    WindowSize size;
    bool wide;
  };
  // Being below 1600 in width or below 900 in height is enough for the wide layout: 1599 and 899
  // each trigger it alone, while exactly 1600x900 does not.
  for (const auto& c : {Case{{1599, 1000}, true}, Case{{1920, 899}, true}, Case{{1600, 900}, false}}) {
    controller->currentSize = c.size;
    EXPECT_EQ(kvtest::run(service->getCurrentSize()), c.size);
    EXPECT_EQ(kvtest::run(service->shouldSwitchToWideLayout()), c.wide) << sizeText(c.size);
  }
  controller->failSize = true;
  // A controller that throws yields the fallback 1200x800, which is below both limits and
  // therefore wide.
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1200, 800}));
  EXPECT_TRUE(kvtest::run(service->shouldSwitchToWideLayout()));
}

TEST_F(WindowServiceDesktopTest, EnsureMinimumSizeReappliesIt) {
  kvtest::run(service->ensureMinimumSize());
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"setMinimumSize 1280x720"}));
  auto detached = std::make_shared<WindowServiceDesktop>();
  // With no window attached, re-applying the minimum is harmless and stays silent, but an explicit
  // operation such as maximize reports the problem by throwing.
  EXPECT_NO_THROW(kvtest::run(detached->ensureMinimumSize()));
  EXPECT_THROW(kvtest::run(detached->maximize()), Exception);
}

TEST_F(WindowServiceDesktopTest, CloseCleansUpOnceAndExitsWithZero) {
  Completer<bool> gate;
  // The captured copy of gate shares its completion with the outer one, so the clean-up stays
  // suspended here until the test completes it.
  cleanup().setStopAllStreams([this, gate]() -> QCoro::Task<Result<Unit>> {
    events.push_back("stop streams");
    co_await gate;
    co_return success();
  });
  kvtest::run(service->initialize());
  controller->calls.clear();

  // The platform's close request arrives as an event; a second one while closing is ignored.
  controller->listener->onWindowClose();
  controller->listener->onWindowClose();
  spawn(service->close());
  EXPECT_TRUE(service->closing());
  // Three close requests have been made by now, two as events and one direct, yet the streams were
  // stopped once.
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams"}));

  gate.complete(true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !events.empty() && events.back() == "exit 0"; }));
  // The extra time gives a repeated clean-up or exit the chance to show up before the lists are
  // compared.
  kvtest::pump(80);
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams", "cleanup", "flush log", "exit 0"}));
  // Listening stops first, so the service's own close cannot come back to it as onWindowClose.
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"stop listening", "preventClose off", "close"}));
}

TEST_F(WindowServiceDesktopTest, CloseEndsTheProcessWhenTheCleanUpFails) {
  cleanup().setStopAllStreams([]() -> QCoro::Task<Result<Unit>> {
    throw Exception("stream manager gone");
    // Not reached, but it makes the lambda a coroutine, so the exception is kept in the task and
    // surfaces when awaited rather than at the call.
    co_return success();
  });
  cleanup().setResetServiceLocator([]() { throw Exception("reset failed"); });
  kvtest::run(service->close());
  // "cleanup" is missing because that hook was replaced by the throwing one; both failures are
  // absorbed and the flush still precedes the exit.
  EXPECT_EQ(events, (std::vector<std::string>{"flush log", "exit 0"}));
}

TEST_F(WindowServiceDesktopTest, MaximiseEventsRefreshTheWindowState) {
  // The shared state manager is not handed a window here, so the factory has to hold the service
  // before it is initialised.
  WindowServiceFactory::setInstance(service);
  kvtest::run(service->initialize());
  auto& state = WindowStateManager::instance();
  kvtest::run(state.initialize());
  EXPECT_EQ(state.isMaximized(), false);
  controller->maximized = true;
  controller->listener->onWindowMaximize();
  // The event only starts a refresh, so the new state has to be waited for.
  ASSERT_TRUE(kvtest::waitUntil([&] { return state.isMaximized() == true; }));
  controller->maximized = false;
  controller->listener->onWindowUnmaximize();
  ASSERT_TRUE(kvtest::waitUntil([&] { return state.isMaximized() == false; }));
}

TEST_F(WindowServiceDesktopTest, ForwardsTheWindowOperations) {
  kvtest::run(service->startDragging());
  kvtest::run(service->maximize());
  EXPECT_TRUE(kvtest::run(service->isMaximized()));
  kvtest::run(service->unmaximize());
  kvtest::run(service->minimize());
  // Five operations leave four entries, because isMaximized is a query and the fake does not
  // record it.
  EXPECT_EQ(controller->calls, (std::vector<std::string>{"startDragging", "maximize", "unmaximize", "minimize"}));
}

}  // namespace
}  // namespace kv
