/*
 * Checks how WindowStateManager caches the maximised state of a window, toggles it and tells its
 * listeners. A fake window answers the queries and can be made to fail or to hold a query open,
 * which exposes the state in the middle of a toggle. The tests also pin down where the entry
 * points differ: initialize() notifies even when nothing changed and turns an error into false,
 * whereas refresh() notifies on changes only and keeps the old value on an error.
 */
#include "core/app_services/window_state_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/app_services/window_service.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "support/event_loop.h"

namespace kv {
namespace {

class FakeWindow : public WindowServiceInterface {
 public:
  bool maximized = false;
  bool fail = false;
  int maximizeCalls = 0, unmaximizeCalls = 0;
  std::optional<Completer<bool>> gate;  // holds isMaximized while set

  QCoro::Task<> initialize() override { co_return; }
  QCoro::Task<WindowSize> getCurrentSize() override { co_return WindowSize{1920, 1080}; }
  QCoro::Task<> ensureMinimumSize() override { co_return; }
  QCoro::Task<> startDragging() override { co_return; }
  // The gate is passed before fail and maximized are read, so a held query answers with the values
  // at the time of its release. The local copy keeps the wait valid when a test resets the
  // optional meanwhile.
  QCoro::Task<bool> isMaximized() override {
    if (gate) {
      Completer<bool> wait = *gate;
      co_await wait;
    }
    if (fail) throw Exception("no window");
    co_return maximized;
  }
  QCoro::Task<> maximize() override {
    ++maximizeCalls;
    maximized = true;
    co_return;
  }
  QCoro::Task<> unmaximize() override {
    ++unmaximizeCalls;
    maximized = false;
    co_return;
  }
  QCoro::Task<> minimize() override { co_return; }
  QCoro::Task<> close() override { co_return; }
};

class WindowStateManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  // Declared after window because members are initialised in order and this one takes the pointer.
  WindowStateManager manager{window};
};

TEST_F(WindowStateManagerTest, UnknownUntilInitializedAndFalseOnAnError) {
  int notified = 0;
  manager.addListener([&] { ++notified; });
  // An empty optional means "not asked yet", which is distinct from a known false.
  EXPECT_FALSE(manager.isMaximized().has_value());
  window->fail = true;
  kvtest::run(manager.initialize());
  EXPECT_EQ(manager.isMaximized(), false);
  EXPECT_EQ(notified, 1);
  window->fail = false;
  window->maximized = true;
  kvtest::run(manager.initialize());
  EXPECT_EQ(manager.isMaximized(), true);
  EXPECT_EQ(notified, 2);
}

TEST_F(WindowStateManagerTest, ToggleRestoresAMaximisedWindowAndIgnoresASecondPress) {
  window->maximized = true;
  kvtest::run(manager.initialize());
  std::vector<std::pair<std::optional<bool>, bool>> seen;
  manager.addListener([&] { seen.emplace_back(manager.isMaximized(), manager.isToggling()); });

  // Holds the toggle at its query of the window, so the guard can be observed and a second press
  // made while the first is under way.
  window->gate = Completer<bool>();
  spawn(manager.toggleMaximize());
  EXPECT_TRUE(manager.isToggling());
  spawn(manager.toggleMaximize());
  // The copy is taken before the reset: it still releases the waiting query, while later queries
  // find no gate.
  Completer<bool> gate = *window->gate;
  window->gate.reset();
  gate.complete(true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !manager.isToggling(); }));
  EXPECT_EQ(window->unmaximizeCalls, 1);
  EXPECT_EQ(window->maximizeCalls, 0);
  EXPECT_EQ(manager.isMaximized(), false);
  // The first notification shows the guard set with the old state; the second shows the new state
  // and the cleared guard together, so listeners see no step in between.
  EXPECT_EQ(seen, (std::vector<std::pair<std::optional<bool>, bool>>{{true, true}, {false, false}}));

  kvtest::run(manager.toggleMaximize());
  EXPECT_EQ(window->maximizeCalls, 1);
  EXPECT_EQ(manager.isMaximized(), true);
}

TEST_F(WindowStateManagerTest, ToggleErrorClearsTheGuardAndKeepsTheState) {
  kvtest::run(manager.initialize());
  // The query fails, so the toggle has no state to reverse; the exception stays inside and the
  // known false is kept.
  window->fail = true;
  kvtest::run(manager.toggleMaximize());
  EXPECT_FALSE(manager.isToggling());
  EXPECT_EQ(manager.isMaximized(), false);
}

TEST_F(WindowStateManagerTest, RefreshNotifiesOnlyOnAChange) {
  kvtest::run(manager.initialize());
  int notified = 0;
  manager.addListener([&] { ++notified; });
  kvtest::run(manager.refresh());
  EXPECT_EQ(notified, 0);
  window->maximized = true;
  kvtest::run(manager.refresh());
  EXPECT_EQ(notified, 1);
  window->fail = true;
  EXPECT_NO_THROW(kvtest::run(manager.refresh()));
  // A failed refresh leaves the last known true in place.
  EXPECT_EQ(manager.isMaximized(), true);
}

TEST_F(WindowStateManagerTest, ListenersRunInOrderAndOneFailingListenerStopsNoOther) {
  std::vector<int> order;
  manager.addListener([&] { order.push_back(1); });
  manager.addListener([&] {
    order.push_back(2);
    // The exception must be caught per listener, otherwise the third one would not run.
    throw Exception("listener failed");
  });
  const int third = manager.addListener([&] { order.push_back(3); });
  kvtest::run(manager.initialize());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  manager.removeListener(third);
  kvtest::run(manager.initialize());
  // The first run adds 1, 2, 3 and the second only 1, 2, as the third listener was removed by the
  // id that addListener returned.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1, 2}));
}

}  // namespace
}  // namespace kv
