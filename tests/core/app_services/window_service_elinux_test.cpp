/*
 * Checks WindowServiceElinux through a fake handler on the native window channel, comparing the
 * method names and JSON arguments it sends and the sizes it derives from the replies. Tests script
 * single replies and leave the rest to a default of true. The clean-up service is process-wide, so
 * its steps are replaced by entries in events before each test and reset afterwards, which lets
 * close() run without ending the process.
 */
#include "core/app_services/window_service_elinux.h"

#include <gtest/gtest.h>

#include "core/app_services/app_cleanup_service.h"
#include "core/platform/async.h"
#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr const char* kElinuxChannel = "native_window_control_elinux";

json elinuxSizeReply(int width, int height) {
  json reply = json::object();
  reply["width"] = width;
  reply["height"] = height;
  return reply;
}

class WindowServiceElinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native = FakeChannelHandler::install(kElinuxChannel);
    // Answers methods without a script of their own, so a test needs to set up only the replies it
    // is about.
    native->otherwise(FakeChannelHandler::value(true));
    AppCleanupService::instance().resetForTesting();
    AppCleanupService::instance().setDelay([](int) { return kv::delay(0); });
    AppCleanupService::instance().setResetServiceLocator([this]() { events.push_back("cleanup"); });
    AppCleanupService::instance().setFinalFlush([this]() { events.push_back("flush log"); });
    AppCleanupService::instance().setExitFunction(
        [this](int code) { events.push_back("exit " + std::to_string(code)); });
  }
  void TearDown() override {
    ChannelRegistry::instance().removeHandler(kElinuxChannel);
    AppCleanupService::instance().resetForTesting();
  }

  std::shared_ptr<FakeChannelHandler> native;
  std::shared_ptr<WindowServiceElinux> service = std::make_shared<WindowServiceElinux>();
  std::vector<std::string> events;
};

TEST_F(WindowServiceElinuxTest, InitializeSetsTitleThenStartSize) {
  kvtest::run(service->initialize());
  ASSERT_EQ(native->methods(), (std::vector<std::string>{"setWindowTitle", "setWindowSize"}));
  EXPECT_EQ(native->calls()[0].arguments.dump(), R"({"title":"KoviraViewer"})");
  EXPECT_EQ(native->calls()[1].arguments.dump(), R"({"width":1200,"height":800})");
}

TEST_F(WindowServiceElinuxTest, WithoutASizeReplyTheLastKnownSizeCounts) {
  // No size has been received yet, so the service answers with its starting value of 1280x720,
  // which is small enough for the wide layout.
  native->on("getWindowSize", FakeChannelHandler::null());
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1280, 720}));
  EXPECT_TRUE(kvtest::run(service->shouldSwitchToWideLayout()));

  // once() serves a single call, after which the null reply applies again. The second 1700x950
  // therefore comes from the remembered size.
  native->once("getWindowSize", FakeChannelHandler::value(elinuxSizeReply(1700, 950)));
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1700, 950}));
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1700, 950}));
  native->on("getWindowSize", FakeChannelHandler::error("GONE"));
  EXPECT_EQ(kvtest::run(service->getCurrentSize()), (WindowSize{1700, 950}));
  // The remembered 1700x950 survives the error as well and reaches both 1600 and 900, so the
  // layout is not wide.
  EXPECT_FALSE(kvtest::run(service->shouldSwitchToWideLayout()));
}

TEST_F(WindowServiceElinuxTest, MinimumSizeEnlargesOnlyTheSideThatIsTooSmall) {
  struct Case {
    int width, height;
    // The expected setWindowSize arguments, or nullopt when no request may be sent.
    std::optional<std::string> request;
  };
  // Each side is raised to its minimum independently: 1300x700 keeps its width and becomes
  // 1300x720, 1000x900 keeps its height and becomes 1280x900. Exactly 1280x720 already satisfies
  // the rule.
  const std::vector<Case> cases{
      {1300, 700, R"({"width":1300,"height":720})"},
      {1000, 900, R"({"width":1280,"height":900})"},
      {800, 600, R"({"width":1280,"height":720})"},
      {1280, 720, std::nullopt},
      {1920, 1080, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The handler keeps recording across the loop, so requests of earlier cases would upset the
    // count of one.
    native->clearCalls();
    native->on("getWindowSize", FakeChannelHandler::value(elinuxSizeReply(c.width, c.height)));
    kvtest::run(service->ensureMinimumSize());
    auto requests = native->callsOf("setWindowSize");
    if (c.request) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].arguments.dump(), *c.request);
    } else {
      EXPECT_TRUE(requests.empty());
    }
  }
  native->on("setWindowSize", FakeChannelHandler::error("FAILED"));
  // 640x480 is below the minimum, so the resize really is requested and its failure has to be
  // absorbed.
  native->on("getWindowSize", FakeChannelHandler::value(elinuxSizeReply(640, 480)));
  EXPECT_NO_THROW(kvtest::run(service->ensureMinimumSize()));
}

TEST_F(WindowServiceElinuxTest, WindowOperationsUseTheirNativeMethods) {
  native->on("isWindowMaximized", FakeChannelHandler::value(true));
  EXPECT_TRUE(kvtest::run(service->isMaximized()));
  kvtest::run(service->maximize());
  kvtest::run(service->unmaximize());
  kvtest::run(service->minimize());
  EXPECT_EQ(native->methods(),
            (std::vector<std::string>{"isWindowMaximized", "maximizeWindow", "restoreWindow", "minimizeWindow"}));
  // Unlike ensureMinimumSize, an explicit operation passes the native error on to its caller.
  native->on("maximizeWindow", FakeChannelHandler::error("REFUSED", "no"));
  EXPECT_THROW(kvtest::run(service->maximize()), PlatformException);
}

TEST_F(WindowServiceElinuxTest, StartDraggingDoesNotWaitForThePlugin) {
  // The plugin never answers, so startDragging() can finish only if it does not await the reply.
  // The request may leave after it returns, hence the wait for the count.
  native->on("startWindowDrag", FakeChannelHandler::never());
  kvtest::run(service->startDragging(), 1000);
  ASSERT_TRUE(kvtest::waitUntil([&] { return native->countOf("startWindowDrag") == 1; }));
}

TEST_F(WindowServiceElinuxTest, CloseCleansUpOnceAndExitsWithZero) {
  kvtest::run(service->close());
  // The second call comes after the first has completed, so the guard must outlast the closing
  // itself and not just cover overlapping calls.
  kvtest::run(service->close());
  EXPECT_EQ(events, (std::vector<std::string>{"cleanup", "flush log", "exit 0"}));
}

}  // namespace
}  // namespace kv
