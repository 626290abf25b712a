/*
 * Runs the SDK service against a scripted channel handler and checks three things: the arguments
 * sent, the result or exception that comes back, and the log entries left on the way. The fixture
 * installs the handler and a log observer before each test and removes both afterwards, because
 * they are process-wide. Property reads raise an exception on failure, while range reads and
 * writes return a failure result.
 */
#include "core/app_services/kovira_sdk_service.h"

#include <gtest/gtest.h>

#include <mutex>

#include "kovirasdk/kovira_sdk_log.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::json;
using kv::KovirasdkLogEntry;
using kv::KoviraSDKService;
using kv::KyCameraHandle;
using kv::KyIspImageProperties;
using kv::KyResult;
using kv::KyStatusResult;
using kv::KyUvcImageProperties;
using kv::LogLevel;
using kvtest::FakeChannelHandler;

const KyCameraHandle kServiceHandle{7};

// Inserts the members in the order given. The log expectations compare dumped JSON as text, so
// "value" has to stay ahead of "flag".
json ordered(std::initializer_list<std::pair<std::string, json>> members) {
  json m = json::object();
  for (const auto& [k, v] : members) m[k] = v;
  return m;
}

class KoviraSDKServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeChannelHandler::install("kovirasdk");
    // The observer holds a pointer to this fixture, so TearDown must clear it before the fixture
    // is destroyed. The lock lets entries arrive from another thread while a test reads them.
    kv::setKovirasdkLogObserverForTesting([this](const KovirasdkLogEntry& entry) {
      std::lock_guard lock(mutex);
      entries.push_back(entry);
    });
  }
  void TearDown() override {
    kv::setKovirasdkLogObserverForTesting(nullptr);
    // The timeout is static too, and a shortened one would carry over to later tests. Zero brings
    // back the default, which one of them expects to be 1000 ms.
    KoviraSDKService::setIspWriteTimeoutMsForTesting(0);
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // "<level> <message> | error | data" for each entry, in order.
  std::vector<std::string> logLines() {
    // An error entry "Failed" with error "x" and no data becomes "E Failed | x". Levels other than
    // error and info show as "?", so an unexpected one fails the comparison.
    std::lock_guard lock(mutex);
    std::vector<std::string> lines;
    for (const auto& e : entries) {
      std::string line = std::string(e.level == LogLevel::error  ? "E "
                                     : e.level == LogLevel::info ? "I "
                                                                 : "? ") +
                         e.message;
      if (e.error) line += " | " + *e.error;
      if (!e.data.is_null()) line += " | " + e.data.dump();
      lines.push_back(line);
    }
    return lines;
  }

  std::shared_ptr<FakeChannelHandler> fake;
  std::mutex mutex;
  std::vector<KovirasdkLogEntry> entries;
};

TEST_F(KoviraSDKServiceTest, StartStreamingDefaultsTo640x480FormatZero) {
  fake->on("startStreaming", FakeChannelHandler::value(0));
  EXPECT_TRUE(kvtest::run(KoviraSDKService::startStreaming(kServiceHandle)).isSuccess());
  // The channel takes a positional list: handle 7, format 0, then width and height.
  EXPECT_EQ(fake->callsOf("startStreaming")[0].arguments, (json::array({7, 0, 640, 480})));
}

TEST_F(KoviraSDKServiceTest, PropertyReadsLogTheirValueMap) {
  const json map = ordered({{"value", 5000}, {"flag", 1}});
  fake->on("getISPImageProcessing", FakeChannelHandler::value(map));
  fake->on("getUVCImageProcessing", FakeChannelHandler::value(map));
  EXPECT_EQ(kvtest::run(KoviraSDKService::getIspProperty(kServiceHandle, KyIspImageProperties::exposureTime)).data(),
            map);
  // The UVC log line also carries the numeric propId, 14 for exposure, which the ISP line leaves
  // out.
  EXPECT_EQ(kvtest::run(KoviraSDKService::getUvcProperty(kServiceHandle, KyUvcImageProperties::exposure)).data(), map);
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          R"(I Getting ISP property | {"propertyName":"exposureTime","rawData":{"value":5000,"flag":1},"dataOrThrow":{"value":5000,"flag":1}})",
          R"(I Getting UVC property | {"propertyName":"exposure","propId":14,"rawData":{"value":5000,"flag":1},"dataOrThrow":{"value":5000,"flag":1}})"}));
}

TEST_F(KoviraSDKServiceTest, FailedPropertyReadsRaiseTheClientMessageAndLogNothing) {
  // The two replies cover both ways a call can fail: an error from the platform side, and a method
  // that nobody implements. Each keeps its exception text behind the client's own prefix.
  fake->on("getISPImageProcessing", FakeChannelHandler::error("E1", "no such control"));
  fake->on("getUVCImageProcessing", FakeChannelHandler::notImplemented());
  try {
    kvtest::run(KoviraSDKService::getIspProperty(kServiceHandle, KyIspImageProperties::gamma));
    FAIL() << "no exception";
  } catch (const kv::Exception& e) {
    EXPECT_EQ(e.message(), "Failed to get ISP image processing: PlatformException(E1, no such control, null, null)");
  }
  try {
    kvtest::run(KoviraSDKService::getUvcProperty(kServiceHandle, KyUvcImageProperties::gain));
    FAIL() << "no exception";
  } catch (const kv::Exception& e) {
    EXPECT_EQ(e.message(),
              "Failed to get UVC image processing: MissingPluginException(No implementation found for method "
              "getUVCImageProcessing on channel kovirasdk)");
  }
  // Reads log only once they have a value, so the exception is the sole trace of a failure.
  EXPECT_TRUE(logLines().empty());
}

TEST_F(KoviraSDKServiceTest, RangeReadsLogEachStepAndGiveTheMap) {
  const json range = ordered({{"min", 1}, {"max", 100}, {"step", 1}, {"default", 50}});
  fake->on("getISPImageProcessingRange", FakeChannelHandler::value(range));
  auto result = kvtest::run(KoviraSDKService::getIspPropertyRange(kServiceHandle, KyIspImageProperties::jpegQuality));
  EXPECT_EQ(result, KyResult<json>::success(range));
  // The property travels as its number, 20 for jpegQuality, though the log also gives its name.
  EXPECT_EQ(fake->callsOf("getISPImageProcessingRange")[0].arguments, (json::array({7, 20})));
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          R"(I Getting ISP property range | {"propertyName":"jpegQuality","propertyValue":20})",
          R"(I ISP property range result | {"isSuccess":true,"error":null,"rawData":{"min":1,"max":100,"step":1,"default":50},"dataOrThrow":{"min":1,"max":100,"step":1,"default":50}})",
          R"(I ISP property range success | {"returnData":{"min":1,"max":100,"step":1,"default":50}})"}));
}

TEST_F(KoviraSDKServiceTest, FailedRangeReadsGiveAFailureWithTheClientMessage) {
  fake->on("getUVCImageProcessingRange", FakeChannelHandler::error("E2", "range unavailable"));
  auto result = kvtest::run(KoviraSDKService::getUvcPropertyRange(kServiceHandle, KyUvcImageProperties::focus));
  const std::string message =
      "Failed to get UVC image processing range: PlatformException(E2, range unavailable, null, null)";
  EXPECT_EQ(result, KyResult<json>::failure(message));
  // The message is spliced into the expected JSON unescaped, which works because it contains no
  // quotes or backslashes. The failure is logged twice, as an info result and then as an error.
  EXPECT_EQ(logLines(),
            (std::vector<std::string>{
                R"(I Getting UVC property range | {"propertyName":"focus","propertyValue":16})",
                R"(I UVC property range result | {"isSuccess":false,"error":")" + message + R"(","rawData":null})",
                "E Failed to get UVC property range | " + message}));
}

// A null reply counts as success with no keys, so callers cannot rely on "min" or "max" being
// there just because the read succeeded.
TEST_F(KoviraSDKServiceTest, MissingRangeReplyIsAnEmptyMap) {
  fake->on("getISPImageProcessingRange", FakeChannelHandler::null());
  auto result = kvtest::run(KoviraSDKService::getIspPropertyRange(kServiceHandle, KyIspImageProperties::zoom));
  EXPECT_EQ(result, KyResult<json>::success(json::object()));
}

TEST_F(KoviraSDKServiceTest, PropertyWritesLogNameValueAndFlag) {
  fake->on("setUVCImageProcessing", FakeChannelHandler::value(0));
  // Any status but 0 matters here: code 2 turns into a failure that names the code.
  fake->on("setISPImageProcessing", FakeChannelHandler::value(2));
  EXPECT_TRUE(kvtest::run(KoviraSDKService::setUvcProperty(kServiceHandle, KyUvcImageProperties::whiteBalance, 4600, 0))
                  .isSuccess());
  EXPECT_EQ(kvtest::run(KoviraSDKService::setIspProperty(kServiceHandle, KyIspImageProperties::ehdrMode, 1)),
            KyStatusResult::failure("Failed to set ISP image processing (code: 2)"));
  // The first 7 is the handle and the second is the number of whiteBalance. UVC writes end with a
  // flag, ISP writes have none.
  EXPECT_EQ(fake->callsOf("setUVCImageProcessing")[0].arguments, (json::array({7, 7, 4600, 0})));
  EXPECT_EQ(fake->callsOf("setISPImageProcessing")[0].arguments, (json::array({7, 22, 1})));
  // The refused ISP write leaves only its "Setting" line: the status code reaches the caller but
  // not the log.
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            R"(I Setting UVC property | {"propertyName":"whiteBalance","value":4600,"flag":0})",
                            R"(I Setting ISP property | {"propertyName":"ehdrMode","value":1})"}));
}

TEST_F(KoviraSDKServiceTest, IspWritesAreBoundedToOneSecondByDefault) {
  EXPECT_EQ(KoviraSDKService::ispWriteTimeoutMs(), 1000);
}

TEST_F(KoviraSDKServiceTest, SlowIspWriteTimesOutAndItsLateReplyIsIgnored) {
  KoviraSDKService::setIspWriteTimeoutMsForTesting(30);
  // The reply is due after 120 ms, well past the 30 ms limit, so the timeout wins.
  fake->on("setISPImageProcessing", FakeChannelHandler::value(0, 120));
  auto result = kvtest::run(KoviraSDKService::setIspProperty(kServiceHandle, KyIspImageProperties::exposureTime, 900));
  // The text says 1 second even with a limit of 30 ms, so it does not follow the shortened value.
  EXPECT_EQ(result, KyStatusResult::failure("Timeout: SDK did not respond within 1 seconds"));
  EXPECT_EQ(
      logLines(),
      (std::vector<std::string>{
          R"(I Setting ISP property | {"propertyName":"exposureTime","value":900})",
          R"(E Timeout setting ISP property - SDK did not respond within 1 second | {"propertyName":"exposureTime"})"}));
  kvtest::pump(150);  // the late reply arrives and changes nothing
  EXPECT_EQ(logLines().size(), 2u);

  // With no reply at all, only the timeout can end the task.
  fake->on("setISPImageProcessing", FakeChannelHandler::never());
  EXPECT_EQ(kvtest::run(KoviraSDKService::setIspProperty(kServiceHandle, KyIspImageProperties::gamma, 1)),
            KyStatusResult::failure("Timeout: SDK did not respond within 1 seconds"));
}

TEST_F(KoviraSDKServiceTest, UvcWritesWaitAsLongAsTheSdkTakes) {
  // The limit covers ISP writes alone: the UVC reply comes after 80 ms, four times the limit, and
  // still succeeds.
  KoviraSDKService::setIspWriteTimeoutMsForTesting(20);
  fake->on("setUVCImageProcessing", FakeChannelHandler::value(0, 80));
  EXPECT_TRUE(
      kvtest::run(KoviraSDKService::setUvcProperty(kServiceHandle, KyUvcImageProperties::gain, 1, 0)).isSuccess());
}

}  // namespace
