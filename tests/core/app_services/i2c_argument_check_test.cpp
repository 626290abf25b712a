// The register calls of the SDK service refuse arguments outside the SDK's ranges before any
// channel call, and pass values inside them on whole (64-bit, in the channel's key order).
#include <gtest/gtest.h>

#include "core/app_services/kovira_sdk_service.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "support/i2c_argument_cases.h"

namespace {

using kv::json;
using kv::KoviraSDKService;
using kvtest::FakeChannelHandler;

// The value 7 has to come back as "handleId" in the recorded channel arguments.
const kv::KyCameraHandle kI2cHandle{7};

// One shape for the results of all operations, whose value types differ, so that the test can
// compare them alike.
struct Outcome {
  bool ok = false;
  std::string error;
};

// Takes the task by value and moves it into the await, so the coroutine owns it while it is
// suspended. A result without an error gives an empty string.
template <class T>
QCoro::Task<Outcome> outcomeOf(QCoro::Task<kv::KyResult<T>> task) {
  auto result = co_await std::move(task);
  co_return Outcome{result.isSuccess(), result.error().value_or("")};
}

// The service operation of a channel method, called with the case's arguments.
QCoro::Task<Outcome> callService(const std::string& method, const json& a) {
  // Reads as int64_t so that values beyond 32 bits reach the service unchanged. Each case must
  // hold every key that its method's branch asks for.
  const auto v = [&](const char* key) { return a[key].get<int64_t>(); };
  if (method == "genericI2CRead")
    return outcomeOf(
        KoviraSDKService::genericI2CRead(kI2cHandle, v("slvAddr"), v("regLen"), v("regAddr"), v("dataLen")));
  if (method == "genericI2CWrite")
    return outcomeOf(KoviraSDKService::genericI2CWrite(kI2cHandle, v("slvAddr"), v("regLen"), v("regAddr"),
                                                       v("dataLen"), a["data"].get<std::vector<int64_t>>()));
  if (method == "sensorRegisterRead")
    return outcomeOf(KoviraSDKService::sensorRegisterRead(kI2cHandle, v("sid"), v("addr")));
  if (method == "sensorRegisterWrite")
    return outcomeOf(KoviraSDKService::sensorRegisterWrite(kI2cHandle, v("sid"), v("addr"), v("data")));
  if (method == "ap1302I2CRead") return outcomeOf(KoviraSDKService::ap1302I2CRead(kI2cHandle, v("regAddr")));
  // Any name not matched above ends up here, so a further method needs its own branch before this
  // line.
  return outcomeOf(KoviraSDKService::ap1302I2CWrite(kI2cHandle, v("regAddr"), v("data")));
}

class I2CArgumentCheckTest : public ::testing::TestWithParam<kvtest::I2CArgumentCase> {
 protected:
  void SetUp() override { fake = FakeChannelHandler::install("kovirasdk"); }
  // The registry is shared by the whole process, so the fake must not stay behind for other tests.
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("kovirasdk"); }
  std::shared_ptr<FakeChannelHandler> fake;
};

TEST_P(I2CArgumentCheckTest, InsideReachesTheChannelWholeOutsideIsRefusedBeforeIt) {
  const auto& c = GetParam();
  const bool read = c.method.find("Read") != std::string::npos;
  // The reply has to fit the method: a list of data for genericI2CRead, a plain number for the
  // others.
  fake->on(c.method, FakeChannelHandler::value(c.method == "genericI2CRead" ? json::array() : json(0)));

  const Outcome outcome = kvtest::run(callService(c.method, c.arguments));

  if (c.accepted) {
    EXPECT_TRUE(outcome.ok) << outcome.error;
    // Stops here on a mismatch, since the comparison below indexes the first call.
    ASSERT_EQ(fake->methods(), std::vector<std::string>{c.method});
    json expected = json::object();
    expected["handleId"] = 7;
    // Adds the arguments after the handle in the order the case lists them. The dumps are compared
    // as text, so a changed key order fails just as a changed value does.
    for (const auto& [key, value] : c.arguments.items()) expected[key] = value;
    EXPECT_EQ(fake->calls()[0].arguments.dump(), expected.dump());
  } else {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "Invalid I2C arguments: " + c.reason);
    EXPECT_TRUE(fake->calls().empty()) << (read ? "read" : "write") << " reached the channel";
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ranges, I2CArgumentCheckTest, ::testing::ValuesIn(kvtest::i2cArgumentCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
