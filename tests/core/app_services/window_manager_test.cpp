/*
 * Drives WindowManager against a fake handler on the native window channel: each test scripts the
 * platform's replies, then checks the cached state, the log lines and the calls that went out. The
 * fixture supplies healthy default replies, a test overrides single methods, and tick() steps the
 * manager through one poll by hand; only the first test uses start() and the repeating poll. The
 * channel handler and the logger are registered process-wide, so set-up installs them and
 * tear-down must remove them again.
 */
#include "core/app_services/window_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/channel/method_channel.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr const char* kWindowChannel = "native_window_control_elinux";

json windowSizeReply(double width, double height) {
  json reply = json::object();
  reply["width"] = width;
  reply["height"] = height;
  return reply;
}

class WindowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native = FakeChannelHandler::install(kWindowChannel);
    native->on("getWindowSize", FakeChannelHandler::value(windowSizeReply(1600, 1000)));
    native->on("getWindowPosition", FakeChannelHandler::value(json{{"x", 10}, {"y", 20.5}}));
    native->on("isWindowMinimized", FakeChannelHandler::value(false));
    native->on("isWindowMaximized", FakeChannelHandler::value(false));
    native->on("startWindowDrag", FakeChannelHandler::value(true));
    native->on("startWindowResize", FakeChannelHandler::value(true));
    AppLogger::Options options;
    options.console = [this](LogLevel, std::string_view tag, std::string_view message) {
      // The tag filter keeps lines from other components out, so tests can compare logLines
      // exactly.
      if (tag == "WindowManager") logLines.emplace_back(message);
    };
    logger = std::make_unique<AppLogger>(std::move(options));
    // The global instance is a raw pointer to a logger owned by this fixture, which is why
    // TearDown clears it before the member is destroyed.
    AppLogger::setInstance(logger.get());
    QObject::connect(&manager, &NotifierBase::changed, [this]() { ++notifications; });
  }
  void TearDown() override {
    AppLogger::setInstance(nullptr);
    ChannelRegistry::instance().removeHandler(kWindowChannel);
  }
  // Runs one poll tick and lets the after-frame notification through.
  void tick() {
    kvtest::run(manager.pollOnce());
    kvtest::pump(5);
  }

  std::shared_ptr<FakeChannelHandler> native;
  std::unique_ptr<AppLogger> logger;
  WindowManager manager{false};
  std::vector<std::string> logLines;
  int notifications = 0;
};

TEST_F(WindowManagerTest, FullSynchronisationThenPolling) {
  EXPECT_EQ(manager.windowSize(), (WindowSize{0, 0}));
  manager.start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return manager.windowSize() == WindowSize{1600, 1000}; }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return manager.windowPosition() == QPointF(10, 20.5); }));
  EXPECT_TRUE(manager.polling());
  // Three size requests show that polling repeats, which gives the position count below its
  // meaning.
  ASSERT_TRUE(kvtest::waitUntil([&] { return native->countOf("getWindowSize") >= 3; }));
  // Position is read by the full synchronisation only.
  EXPECT_EQ(native->countOf("getWindowPosition"), 1);
  manager.dispose();
  EXPECT_FALSE(manager.polling());
}

// Three empty replies in a row give one log line, not three, and an empty reply does not overwrite
// a size that was read before.
TEST_F(WindowManagerTest, MissingSizeIsLoggedOncePerChangeAndTheLastSizeStays) {
  native->on("getWindowSize", FakeChannelHandler::null());
  tick();
  tick();
  tick();
  // No size was ever read here, so the initial 0x0 gives way to the default of 1280x720.
  EXPECT_EQ(manager.windowSize(), (WindowSize{1280, 720}));
  EXPECT_EQ(logLines, (std::vector<std::string>{"Failed to get native window size - returned null"}));

  native->on("getWindowSize", FakeChannelHandler::value(windowSizeReply(1500, 900)));
  tick();
  EXPECT_EQ(manager.windowSize(), (WindowSize{1500, 900}));
  native->on("getWindowSize", FakeChannelHandler::null());
  tick();
  tick();
  EXPECT_EQ(manager.windowSize(), (WindowSize{1500, 900}));
  // The good reply in between arms the message again: one line from the first three ticks plus one
  // from the last two makes 2.
  EXPECT_EQ(logLines.size(), 2u);
}

TEST_F(WindowManagerTest, NotifiesOnlyOnChanges) {
  tick();
  // Going from 0x0 to 1600x1000 is the first change; the second tick reads the same values and
  // must stay silent.
  EXPECT_EQ(notifications, 1);
  tick();
  EXPECT_EQ(notifications, 1);
  native->on("isWindowMaximized", FakeChannelHandler::value(true));
  tick();
  EXPECT_TRUE(manager.isMaximized());
  EXPECT_EQ(notifications, 2);
  // An error reply keeps the last size, so nothing changes and the count stays at 2.
  native->on("getWindowSize", FakeChannelHandler::error("GONE"));
  tick();
  EXPECT_EQ(manager.windowSize(), (WindowSize{1600, 1000}));
  EXPECT_EQ(notifications, 2);
}

TEST_F(WindowManagerTest, ResizeSendsTheDirectionCodeAndTheMinimumSize) {
  const std::vector<std::pair<ResizeDirection, int>> codes{
      {ResizeDirection::top, 1},        {ResizeDirection::bottom, 2},     {ResizeDirection::left, 3},
      {ResizeDirection::right, 4},      {ResizeDirection::topLeft, 5},    {ResizeDirection::topRight, 6},
      {ResizeDirection::bottomLeft, 7}, {ResizeDirection::bottomRight, 8}};
  for (const auto& [direction, code] : codes) {
    EXPECT_EQ(resizeDirectionCode(direction), code);
    EXPECT_TRUE(kvtest::run(manager.startNativeWindowResize(resizeDirectionCode(direction))));
  }
  auto calls = native->callsOf("startWindowResize");
  ASSERT_EQ(calls.size(), 8u);
  // The comparison is on the dumped text, so the order of the keys counts as well as their values.
  // Calls are recorded in sending order: index 0 is top with code 1, index 7 is bottomRight with
  // code 8.
  EXPECT_EQ(calls[0].arguments.dump(), R"({"direction":1,"minWidth":1280,"minHeight":720})");
  EXPECT_EQ(calls[7].arguments.dump(), R"({"direction":8,"minWidth":1280,"minHeight":720})");
}

// Each tick lets the manager read the new flag before the operation is tried. A refusal must
// happen before anything is sent, hence the zero counts at the end.
TEST_F(WindowManagerTest, DragAndResizeAreRefusedWhileMaximisedOrMinimised) {
  native->on("isWindowMinimized", FakeChannelHandler::value(true));
  tick();
  EXPECT_FALSE(kvtest::run(manager.startNativeWindowResize(4)));
  EXPECT_FALSE(kvtest::run(manager.startNativeWindowDrag()));
  // Minimised is switched off again so that the next refusal can only come from the maximised
  // flag.
  native->on("isWindowMinimized", FakeChannelHandler::value(false));
  native->on("isWindowMaximized", FakeChannelHandler::value(true));
  tick();
  EXPECT_FALSE(kvtest::run(manager.startNativeWindowDrag()));
  EXPECT_EQ(native->countOf("startWindowDrag"), 0);
  EXPECT_EQ(native->countOf("startWindowResize"), 0);
}

TEST_F(WindowManagerTest, FailedDragIsLoggedAndAnsweredFalse) {
  native->on("startWindowDrag", FakeChannelHandler::error("BUSY", "busy"));
  EXPECT_FALSE(kvtest::run(manager.startNativeWindowDrag()));
  ASSERT_EQ(logLines.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the exception text open.
  EXPECT_EQ(logLines[0].rfind("Failed to start native window drag: PlatformException(BUSY, busy", 0), 0u);
  native->on("startWindowResize", FakeChannelHandler::notImplemented());
  EXPECT_FALSE(kvtest::run(manager.startNativeWindowResize(1)));
  EXPECT_EQ(logLines.back().rfind("Failed to start native window resize: MissingPluginException", 0), 0u);
}

TEST_F(WindowManagerTest, ATickIsSkippedWhileThePreviousOneWaits) {
  native->on("getWindowSize", FakeChannelHandler::never());
  // The first poll stays suspended on a reply that never comes, so the next two must return
  // without sending. spawn() is needed because waiting for the first poll would not end.
  spawn(manager.pollOnce());
  spawn(manager.pollOnce());
  spawn(manager.pollOnce());
  kvtest::pump(20);
  EXPECT_EQ(native->countOf("getWindowSize"), 1);
}

}  // namespace
}  // namespace kv
