/*
 * Exercises method channels from the caller to a handler and back, where the handler is either a
 * plugin library or a fake with programmed answers. A reply is a value, an error or a
 * not-implemented mark: invoke hands it over as data, while invokeMethod throws for the last two.
 * Calls the plugin makes to the host are checked for their order against the reply. Handlers are
 * found by channel name in a shared registry, so the fake is removed from it at the end.
 */
#include <gtest/gtest.h>

#include "core/platform/async.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_channel_handler.h"
#include "core/platform/channel/plugin_library.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kv::MethodReply;

class PluginChannelTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the name is tied to its library before a
  // channel is used.
  static void SetUpTestSuite() {
    kv::ChannelRegistry::instance().setPluginLibrary("kv_test_echo", "libkv_test_echo_plugin.so");
  }
  kv::MethodChannel channel{"kv_test_echo"};
};

TEST_F(PluginChannelTest, RepliesComeBackAsTheyWereSent) {
  json args = {{"b", 1}, {"a", 2.5}, {"list", {1, "x"}}};
  MethodReply echo = kvtest::run(channel.invoke("echo", args));
  ASSERT_TRUE(echo.isValue());
  EXPECT_EQ(echo.value, args);
  EXPECT_EQ(echo.value.begin().key(), "b");  // key order kept
  EXPECT_TRUE(echo.value["b"].is_number_integer());

  // A null result is still a value, distinct from the not-implemented reply checked below.
  EXPECT_EQ(kvtest::run(channel.invoke("null")), MethodReply::ofValue(nullptr));

  MethodReply failed = kvtest::run(channel.invoke("fail", json{{"k", 1}}));
  EXPECT_EQ(failed.kind, MethodReply::Kind::error);
  EXPECT_EQ(failed.error.code, "E42");
  EXPECT_EQ(failed.error.message, "it failed");
  EXPECT_EQ(failed.error.details, (json{{"k", 1}}));

  EXPECT_EQ(kvtest::run(channel.invoke("noSuchMethod")).kind, MethodReply::Kind::notImplemented);
  EXPECT_EQ(kvtest::run(channel.invoke("lateFromOtherThread")).value, 1);
}

TEST_F(PluginChannelTest, InvokeMethodRaisesPlatformAndMissingPluginExceptions) {
  try {
    kvtest::run(channel.invokeMethod("fail", "d"));
    FAIL();
  } catch (const kv::PlatformException& e) {
    // The text lists the code, the message and the details, then a fourth field that is null here.
    EXPECT_STREQ(e.what(), "PlatformException(E42, it failed, d, null)");
  }
  try {
    kvtest::run(channel.invokeMethod("nope"));
    FAIL();
  } catch (const kv::MissingPluginException& e) {
    EXPECT_STREQ(e.what(), "MissingPluginException(No implementation found for method nope on channel kv_test_echo)");
  }
}

TEST_F(PluginChannelTest, NativeCallsSentBeforeTheReplyArriveBeforeIt) {
  std::vector<std::string> events;
  channel.setMethodCallHandler([&](const std::string& method, const json& args) {
    events.push_back(method + ":" + std::to_string(args["percent"].get<int>()));
  });
  json args = {{"count", 4}};
  // The coroutine reaches args and events through the lambda's captures, so the lambda needs a
  // name and must live until run has finished the task.
  auto task = [&]() -> QCoro::Task<> {
    json reply = co_await channel.invokeMethod("progress", args);
    events.push_back(reply.get<std::string>());
  };
  kvtest::run(task());
  // With a count of 4 the plugin calls the host four times; "done" comes from the reply and has to
  // be last.
  EXPECT_EQ(events, (std::vector<std::string>{"onProgressUpdate:1", "onProgressUpdate:2", "onProgressUpdate:3",
                                              "onProgressUpdate:4", "done"}));
  // The handler refers to the local events vector, so it is taken off before the vector goes away.
  channel.setMethodCallHandler(nullptr);
}

// The plugin answers on its own thread after the host closed the channel and freed what the
// callbacks point to: the late answer must not reach the host (under AddressSanitizer a use of the
// freed host context fails the test).
TEST(PluginChannelHandlerTest, AReplyAfterTheChannelClosedIsDropped) {
  auto handler = kv::PluginChannelHandler::open("kv_test_echo", "libkv_test_echo_plugin.so");
  ASSERT_TRUE(handler);
  bool replied = false;
  handler->handle("lateFromOtherThread", nullptr, [&](MethodReply) { replied = true; });
  handler.reset();  // the call still runs: closing drains the queue, the answer comes 30 ms later
  kvtest::pump(100);
  // The loop has run past the moment of the late answer, so a reply that got through would have
  // set the flag.
  EXPECT_FALSE(replied);

  // The library file is the same one that opened above; it is the unknown channel name that gives
  // null.
  EXPECT_EQ(kv::PluginChannelHandler::open("no_such_channel", "libkv_test_echo_plugin.so"), nullptr);
}

TEST(PluginLibraryTest, OneLibraryPerFileNameAndMissingOnesSayWhy) {
  // Both loads must give the same library object, not two that are alike.
  EXPECT_EQ(kv::PluginLibrary::load("libkv_test_echo_plugin.so"), kv::PluginLibrary::load("libkv_test_echo_plugin.so"));
  std::string error;
  EXPECT_EQ(kv::PluginLibrary::load("libdoes_not_exist.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(kv::PluginLibrary::resolve("libkv_test_echo_plugin.so", "no_such_symbol"), nullptr);
}

TEST(FakeChannelTest, AnswersAsProgrammed) {
  auto fake = kvtest::FakeChannelHandler::install("fake_test");
  kv::MethodChannel channel("fake_test");
  fake->on("v", kvtest::FakeChannelHandler::value(3));
  // The one-time answer goes before the standing one although it was added later: the first call
  // gets "first", the second gets 3.
  fake->once("v", kvtest::FakeChannelHandler::value("first"));
  fake->on("late", kvtest::FakeChannelHandler::value(true, 20));
  fake->on("never", kvtest::FakeChannelHandler::never());
  EXPECT_EQ(kvtest::run(channel.invoke("v")).value, "first");
  EXPECT_EQ(kvtest::run(channel.invoke("v")).value, 3);
  EXPECT_EQ(kvtest::run(channel.invoke("late")).value, true);
  // This call is never answered, so the time limit is what lets run return; an empty optional
  // stands for the timeout.
  auto timedOut = kvtest::run(kv::withTimeout(channel.invoke("never"), 20));
  EXPECT_FALSE(timedOut.has_value());
  EXPECT_EQ(fake->countOf("v"), 2);
  kv::ChannelRegistry::instance().removeHandler("fake_test");
}

}  // namespace
