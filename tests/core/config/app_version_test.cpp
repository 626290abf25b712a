/*
 * Checks the application's version text and the lookup of the camera SDK version. The lookup goes
 * through a replaceable reader, or through the "kovirasdk" method channel when no reader is set. A
 * missing answer or an error leads to the application version, 25.12.1, in its place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/config/app_version.h"
#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::AppVersion;

QCoro::Task<std::optional<std::string>> reply(std::optional<std::string> text) { co_return text; }
QCoro::Task<std::optional<std::string>> raise() {
  throw std::runtime_error("channel closed");
  // Never reached, but co_return makes this a coroutine, so the error surfaces when the task is
  // awaited and not at the call.
  co_return std::nullopt;
}

class AppVersionTest : public ::testing::Test {
 protected:
  // The reader is static state; left in place, it would answer instead of the channel in a later
  // test.
  void TearDown() override { AppVersion::setSdkVersionReader({}); }
};

TEST_F(AppVersionTest, VersionText) { EXPECT_EQ(AppVersion::version, "25.12.1"); }

TEST_F(AppVersionTest, SdkVersionFallsBackToTheApplicationVersion) {
  struct Case {
    const char* name;
    AppVersion::SdkVersionReader reader;
    std::string expected;
  };
  const Case cases[] = {
      {"sdk answers", [] { return reply("3.2.1"); }, "3.2.1"},
      {"read failed", [] { return reply(std::nullopt); }, "25.12.1"},
      {"read raised", [] { return raise(); }, "25.12.1"},
  };
  for (const auto& c : cases) {
    AppVersion::setSdkVersionReader(c.reader);
    EXPECT_EQ(kvtest::run(AppVersion::getKoviraSdkVersion()), c.expected) << c.name;
  }
}

TEST_F(AppVersionTest, SdkVersionIsReadThroughTheCameraSdk) {
  auto sdk = kvtest::FakeChannelHandler::install("kovirasdk");
  sdk->on("getKoviraSDKVersion", kvtest::FakeChannelHandler::value("4.0.7"));
  EXPECT_EQ(kvtest::run(AppVersion::getKoviraSdkVersion()), "4.0.7");
  sdk->on("getKoviraSDKVersion", kvtest::FakeChannelHandler::error("SDK_ERROR", "not available"));
  EXPECT_EQ(kvtest::run(AppVersion::getKoviraSdkVersion()), "25.12.1");
  kv::ChannelRegistry::instance().removeHandler("kovirasdk");
}

}  // namespace
