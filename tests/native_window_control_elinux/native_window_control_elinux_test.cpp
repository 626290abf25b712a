/*
 * Checks the window-control calls against a fake method channel: a test scripts the channel's
 * replies, runs the returned coroutine to its end and compares the value, the sent arguments or
 * the exception. The fixture installs the fake under the channel's name before each test and
 * removes it afterwards, so scripted answers do not leak into the next test. The last test swaps
 * the platform object behind the calls, which the fixture does not reset, so it has to undo that
 * itself.
 */
#include "native_window_control_elinux/native_window_control_elinux.h"

#include <gtest/gtest.h>

#include "core/platform/channel/method_channel.h"
#include "core/platform/text_forms.h"
#include "native_window_control_elinux/method_channel_native_window_control_elinux.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kv::NativeWindowControlElinux;
using kvtest::FakeChannelHandler;

class NativeWindowControlElinuxTest : public ::testing::Test {
 protected:
  void SetUp() override { channel = FakeChannelHandler::install("native_window_control_elinux"); }
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("native_window_control_elinux"); }
  std::shared_ptr<FakeChannelHandler> channel;
};

// Any map counts as a size, with missing or null fields read as 0.0: {"width":1280} gives 1280 by
// 0. A bare number, null or an array gives no size, even when the array holds two numbers.
TEST_F(NativeWindowControlElinuxTest, SizeReplyBecomesRealsAndNoneWhenNoMap) {
  struct Row {
    json reply;
    std::optional<QSizeF> expected;
  };
  const std::vector<Row> rows = {
      {{{"width", 1280}}, QSizeF(1280.0, 0.0)},
      {{{"width", 1280.5}, {"height", 720}}, QSizeF(1280.5, 720.0)},
      {{{"width", nullptr}, {"height", 600}}, QSizeF(0.0, 600.0)},
      {json::object(), QSizeF(0.0, 0.0)},
      {1280, std::nullopt},
      {nullptr, std::nullopt},
      {json::array({1280, 720}), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply.dump());
    // The same method is scripted again for each row, so the newest answer has to win over the one
    // before.
    channel->on("getWindowSize", FakeChannelHandler::value(row.reply));
    EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowSize()), row.expected);
  }
}

TEST_F(NativeWindowControlElinuxTest, PositionReplyBecomesRealsAndNoneWhenNoMap) {
  // Queued answers are used up in this order, so the four calls below must stay in step with them.
  // The text "10,20" is not parsed and gives no position.
  channel->once("getWindowPosition", FakeChannelHandler::value({{"x", 10}, {"y", 20.5}}));
  channel->once("getWindowPosition", FakeChannelHandler::value({{"y", -4}}));
  channel->once("getWindowPosition", FakeChannelHandler::value("10,20"));
  channel->once("getWindowPosition", FakeChannelHandler::null());
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowPosition()), QPointF(10.0, 20.5));
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowPosition()), QPointF(0.0, -4.0));
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowPosition()), std::nullopt);
  EXPECT_EQ(kvtest::run(NativeWindowControlElinux::getWindowPosition()), std::nullopt);
}

TEST_F(NativeWindowControlElinuxTest, BooleanOperationsSendTheirArgumentsAndTreatMissingAsFalse) {
  using Operation = std::function<QCoro::Task<bool>()>;
  struct Row {
    const char* method;
    Operation operation;
    // Compared as JSON text, so key order counts. In the resize row the call passes the minimum
    // height (720) before the minimum width (1280), while the message names the width first.
    const char* arguments;
  };
  const std::vector<Row> rows = {
      {"isWindowMaximized", [] { return NativeWindowControlElinux::isWindowMaximized(); }, "null"},
      {"isWindowMinimized", [] { return NativeWindowControlElinux::isWindowMinimized(); }, "null"},
      {"setWindowSize", [] { return NativeWindowControlElinux::setWindowSize(1400, 900); },
       R"({"width":1400,"height":900})"},
      {"maximizeWindow", [] { return NativeWindowControlElinux::maximizeWindow(); }, "null"},
      {"minimizeWindow", [] { return NativeWindowControlElinux::minimizeWindow(); }, "null"},
      {"restoreWindow", [] { return NativeWindowControlElinux::restoreWindow(); }, "null"},
      {"setWindowTitle", [] { return NativeWindowControlElinux::setWindowTitle(); }, R"({"title":"KoviraViewer"})"},
      {"startWindowDrag", [] { return NativeWindowControlElinux::startWindowDrag(); }, "null"},
      {"startWindowResize", [] { return NativeWindowControlElinux::startWindowResize(8, 720, 1280); },
       R"({"direction":8,"minWidth":1280,"minHeight":720})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // Without this, calls()[0] would still be the first call of the first row.
    channel->clearCalls();
    channel->once(row.method, FakeChannelHandler::value(true));
    channel->once(row.method, FakeChannelHandler::null());
    channel->once(row.method, FakeChannelHandler::value(false));
    EXPECT_TRUE(kvtest::run(row.operation()));
    EXPECT_FALSE(kvtest::run(row.operation()));
    EXPECT_FALSE(kvtest::run(row.operation()));
    // Stops the test here if calls are missing, because the next line indexes the first one.
    ASSERT_EQ(channel->countOf(row.method), 3);
    EXPECT_EQ(channel->calls()[0].arguments.dump(), row.arguments);
  }
}

TEST_F(NativeWindowControlElinuxTest, ErrorsReachTheCaller) {
  channel->on("maximizeWindow", FakeChannelHandler::error("WINDOW", "no window"));
  try {
    kvtest::run(NativeWindowControlElinux::maximizeWindow());
    FAIL() << "no exception";
  } catch (const kv::PlatformException& e) {
    EXPECT_STREQ(e.what(), "PlatformException(WINDOW, no window, null, null)");
  }
  channel->on("getWindowSize", FakeChannelHandler::error("WINDOW", "gone"));
  EXPECT_THROW(kvtest::run(NativeWindowControlElinux::getWindowSize()), kv::PlatformException);
  // No answer was scripted for this method, which the caller sees as a missing plugin.
  EXPECT_THROW(kvtest::run(NativeWindowControlElinux::startWindowDrag()), kv::MissingPluginException);
  // Null counts as false, but a reply of the wrong type raises instead of being converted.
  channel->on("restoreWindow", FakeChannelHandler::value("yes"));
  EXPECT_THROW(kvtest::run(NativeWindowControlElinux::restoreWindow()), kv::Exception);
}

TEST_F(NativeWindowControlElinuxTest, ReplacedPlatformServesTheFacade) {
  // Only one method is overridden, so the zero call count at the end shows that the facade went to
  // the stub and not to the channel.
  class StubPlatform : public kv::MethodChannelNativeWindowControlElinux {
   public:
    QCoro::Task<bool> isWindowMaximized() override { co_return true; }
  };
  kv::NativeWindowControlElinuxPlatform::setInstance(std::make_shared<StubPlatform>());
  EXPECT_TRUE(kvtest::run(NativeWindowControlElinux::isWindowMaximized()));
  // A failed EXPECT does not leave the test, so the stub is still dropped when the check above
  // fails.
  kv::NativeWindowControlElinuxPlatform::setInstance(nullptr);
  EXPECT_EQ(channel->countOf("isWindowMaximized"), 0);
}

}  // namespace
