// Firmware upgrades and their "onProgressUpdate" progress streams.
#include <gtest/gtest.h>

#include "kovirasdk/kovira_sdk.h"
#include "kovirasdk/method_channel_kovira_sdk.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kv::KyCameraHandle;
using kv::KyStatusResult;
using kvtest::FakeChannelHandler;

// No camera is opened here: the handler installed on the channel answers the call, so the number
// only has to be passed through.
const KyCameraHandle kUpgradeHandle{7};

// With nullopt the "progress" key is left out altogether rather than set to null, which lets a
// test send an event that has a type but no number.
json progress(const std::string& type, std::optional<int> value) {
  json args = json::object();
  args["type"] = type;
  if (value) args["progress"] = *value;
  return args;
}

// Holds every call until the test answers it, in any order.
class ManualChannelHandler : public kv::ChannelHandler {
 public:
  struct Pending {
    std::string method;
    json arguments;
    Reply reply;
  };
  // Returns without replying, so the calling coroutine stays suspended and several upgrades can be
  // in flight at once. The reply is moved into the queue, where it waits for answer().
  void handle(const std::string& method, const json& arguments, Reply reply) override {
    pending.push_back({method, arguments, std::move(reply)});
  }
  // Answered entries stay in the queue, so an index keeps meaning the call's position: after
  // answer(0), the second call is still 1. at() throws when the expected call never arrived. The
  // value goes out as an ordinary reply, so a non-zero status is a value too and not a channel
  // error.
  void answer(std::size_t index, json value) { pending.at(index).reply(kv::MethodReply::ofValue(std::move(value))); }
  void sendToApp(const std::string& method, const json& arguments) { sendToApplication(method, arguments); }
  std::vector<Pending> pending;
};

// Throws instead of returning null, so a wrong platform type ends the test with a message rather
// than a crash at the first use.
kv::MethodChannelKoviraSDK& platform() {
  auto channel = std::dynamic_pointer_cast<kv::MethodChannelKoviraSDK>(kv::KoviraSDKPlatform::instance());
  if (!channel) throw std::runtime_error("the platform is not the method channel one");
  return *channel;
}

class KoviraSDKProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dropping the instance makes the next instance() call build a new one, so streams left open
    // by an earlier test can't distort the openProgressStreams() counts.
    kv::KoviraSDKPlatform::setInstance(nullptr);
    platform();  // registers the progress handler
    fake = FakeChannelHandler::install("kovirasdk");
  }
  // Removal goes by channel name, so it also covers a ManualChannelHandler that a test put in
  // place of the fake.
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }
  std::shared_ptr<FakeChannelHandler> fake;
};

TEST_F(KoviraSDKProgressTest, ProgressBeforeTheReplyReachesTheCaller) {
  std::vector<int> seen;
  // The events are sent while the call is still being handled, before its reply exists. The stream
  // must therefore be open before the method is invoked; opened afterwards, it would miss the 42.
  fake->on("upgradeSensorFW", FakeChannelHandler::computed([this](const json&) {
             fake->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", 42));
             fake->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", std::nullopt));  // counts as 0
             fake->sendToApp("onProgressUpdate", progress("fx3_upgrade_progress", 50));               // other stream
             fake->sendToApp("onProgressUpdate", progress("unknown_progress", 60));
             fake->sendToApp("otherCall", progress("sensor_upgrade_progress", 70));
             return json(0);
           }));
  auto result = kvtest::run(
      kv::KoviraSDK::instance().upgradeSensorFW(kUpgradeHandle, "/fw/s.bin", [&](int p) { seen.push_back(p); }));
  EXPECT_TRUE(result.isSuccess());
  // Of five messages two arrive: 42, and 0 for the one without a number. The other three are
  // dropped, two for their type and the last for its method name, although its type would have
  // matched.
  EXPECT_EQ(seen, (std::vector<int>{42, 0}));
  EXPECT_EQ(platform().openProgressStreams(), 0u);

  // No upgrade in flight: progress goes nowhere.
  fake->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", 99));
  EXPECT_EQ(seen, (std::vector<int>{42, 0}));
}

TEST_F(KoviraSDKProgressTest, Fx3UpgradeLeadsWithThreeAndListensToItsOwnStream) {
  std::vector<int> seen;
  fake->on("upgradeFX3FW", FakeChannelHandler::computed([this](const json&) {
             fake->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", 10));
             fake->sendToApp("onProgressUpdate", progress("fx3_upgrade_progress", 100));
             return json(0);
           }));
  kvtest::run(kv::KoviraSDK::instance().upgradeFX3FW("/fw/fx3.img", [&](int p) { seen.push_back(p); }));
  // The arguments travel as a positional array, so the leading 3 and the path must keep this
  // order.
  EXPECT_EQ(fake->callsOf("upgradeFX3FW")[0].arguments, (json::array({3, "/fw/fx3.img"})));
  // The 10 carried the sensor type and is filtered out, so the two kinds of upgrade don't see each
  // other's progress.
  EXPECT_EQ(seen, (std::vector<int>{100}));
}

TEST_F(KoviraSDKProgressTest, FailedUpgradesLeaveNoStreamBehind) {
  // A reply of 3 is a delivered status, not a channel error: the upgrade fails with the fixed
  // message and keeps 3 as its code.
  fake->on("upgradeSensorFW", FakeChannelHandler::value(3));
  EXPECT_EQ(kvtest::run(kv::KoviraSDK::instance().upgradeSensorFW(kUpgradeHandle, "/fw/s.bin", [](int) {})),
            KyStatusResult::failure("Failed to upgrade sensor firmware", 3));
  EXPECT_EQ(platform().openProgressStreams(), 0u);

  // An error reply takes the exception path: its text is appended to the message and the result
  // has no code. The stream has to be closed on this path as well.
  fake->on("upgradeFX3FW", FakeChannelHandler::error("E_IO", "write failed"));
  EXPECT_EQ(
      kvtest::run(kv::KoviraSDK::instance().upgradeFX3FW("/fw/fx3.img", [](int) {})),
      KyStatusResult::failure("Failed to upgrade FX3 firmware: PlatformException(E_IO, write failed, null, null)"));
  EXPECT_EQ(platform().openProgressStreams(), 0u);
}

// Two upgrades of the same kind in flight: each keeps its own stream until its own reply, and
// ending one never closes the other's. The native side answers them in call order.
TEST_F(KoviraSDKProgressTest, ConcurrentUpgradesOfOneKindKeepTheirOwnStreams) {
  auto manual = std::make_shared<ManualChannelHandler>();
  kv::ChannelRegistry::instance().setHandler("kovirasdk", manual);
  std::vector<int> first, second;
  // The optionals double as completion flags: they stay empty until the wrapper coroutine has
  // stored a result.
  std::optional<KyStatusResult> firstResult, secondResult;
  // The lambda captures nothing and takes its task by value, so the coroutine frame owns what it
  // needs after the first suspension. The pointer target must outlive the task.
  auto run = [](QCoro::Task<KyStatusResult> task, std::optional<KyStatusResult>* out) -> QCoro::Task<> {
    *out = co_await std::move(task);
  };
  auto a =
      run(kv::KoviraSDK::instance().upgradeSensorFW(kUpgradeHandle, "/fw/a.bin", [&](int p) { first.push_back(p); }),
          &firstResult);
  auto b = run(
      kv::KoviraSDK::instance().upgradeSensorFW(KyCameraHandle{8}, "/fw/b.bin", [&](int p) { second.push_back(p); }),
      &secondResult);
  // QCoro tasks start running when they are created, so both calls have reached the handler by
  // now. This is an ASSERT because the answers below index into the queue.
  ASSERT_EQ(manual->pending.size(), 2u);
  EXPECT_EQ(platform().openProgressStreams("sensor_upgrade_progress"), 2u);

  // Both streams are open, yet 30 goes to the first upgrade alone: an event belongs to the oldest
  // open stream of its type.
  manual->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", 30));
  manual->answer(0, 0);
  kvtest::waitUntil([&] { return firstResult.has_value(); });
  EXPECT_EQ(platform().openProgressStreams("sensor_upgrade_progress"), 1u);

  // The first stream closed with its reply, so the second is now the oldest and receives the 60.
  manual->sendToApp("onProgressUpdate", progress("sensor_upgrade_progress", 60));
  manual->answer(1, 0);
  kvtest::waitUntil([&] { return secondResult.has_value(); });

  EXPECT_EQ(first, (std::vector<int>{30}));
  EXPECT_EQ(second, (std::vector<int>{60}));
  EXPECT_TRUE(firstResult->isSuccess());
  EXPECT_TRUE(secondResult->isSuccess());
  EXPECT_EQ(platform().openProgressStreams(), 0u);
}

TEST_F(KoviraSDKProgressTest, TheLaterUpgradeEndingFirstLeavesTheEarlierOneListening) {
  auto manual = std::make_shared<ManualChannelHandler>();
  kv::ChannelRegistry::instance().setHandler("kovirasdk", manual);
  std::vector<int> first;
  std::optional<KyStatusResult> firstResult, secondResult;
  auto run = [](QCoro::Task<KyStatusResult> task, std::optional<KyStatusResult>* out) -> QCoro::Task<> {
    *out = co_await std::move(task);
  };
  auto a = run(kv::KoviraSDK::instance().upgradeFX3FW("/fw/a.img", [&](int p) { first.push_back(p); }), &firstResult);
  auto b = run(kv::KoviraSDK::instance().upgradeFX3FW("/fw/b.img", [](int) {}), &secondResult);
  // Answers the second call while the first still waits. Its stream must be removed by identity:
  // closing the oldest one instead would cut off the first upgrade, and the 75 below would be
  // lost.
  manual->answer(1, 4);
  kvtest::waitUntil([&] { return secondResult.has_value(); });
  EXPECT_EQ(*secondResult, KyStatusResult::failure("Failed to upgrade FX3 firmware", 4));

  manual->sendToApp("onProgressUpdate", progress("fx3_upgrade_progress", 75));
  EXPECT_EQ(first, (std::vector<int>{75}));
  manual->answer(0, 0);
  kvtest::waitUntil([&] { return firstResult.has_value(); });
  manual->sendToApp("onProgressUpdate", progress("fx3_upgrade_progress", 80));  // after the end: dropped
  EXPECT_EQ(first, (std::vector<int>{75}));
  EXPECT_EQ(platform().openProgressStreams(), 0u);
}

}  // namespace
