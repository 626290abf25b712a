// The background discovery service and the connection monitor.
#include <gtest/gtest.h>

#include "connection_test_support.h"

namespace {

using kvtest::FakeChannelHandler;

constexpr const char* kTag = "BackgroundCameraDiscovery";

class BackgroundDiscoveryTest : public kvtest::CameraSdkTest {
 protected:
  void SetUp() override {
    CameraSdkTest::SetUp();
    // The service gets its timers from the manual factory, so a tick happens when a test fires it
    // and not with the passing of time.
    service = std::make_unique<kv::BackgroundCameraDiscoveryServiceImpl>(
        std::make_shared<kv::DiscoverCamerasUseCase>(repository), timers.factory());
  }
  void startService() {
    // Waits until start has completed, which includes the first discovery; the callbacks write
    // into the fixture's own lists.
    kvtest::run(service->start(
        kv::BackgroundDiscoveryConfig{}, [this](const kv::CameraDiscoveryEntity& d) { results.push_back(d); },
        [this](const std::string& e) { errors.push_back(e); }));
  }
  // Looks the timer up by its interval of 1000, the one the default configuration leads to. A
  // different default would make the lookup miss.
  kvtest::ManualTimer* timer() { return timers.withInterval(1000); }

  std::shared_ptr<kv::CameraRepositoryImpl> repository = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  kvtest::ThreadLogCapture log;
  kvtest::ManualTimers timers;
  std::unique_ptr<kv::BackgroundCameraDiscoveryServiceImpl> service;
  std::vector<kv::CameraDiscoveryEntity> results;
  std::vector<std::string> errors;
};

TEST_F(BackgroundDiscoveryTest, DiscoversAtOnceThenOnEveryTick) {
  startService();
  ASSERT_EQ(results.size(), 1u) << "the first discovery is handled before start completes";
  EXPECT_EQ(results[0].deviceEntries(), kvtest::defaultDiscoveryEntries());
  ASSERT_NE(timer(), nullptr);
  EXPECT_TRUE(timer()->active);
  EXPECT_TRUE(service->isRunning());
  EXPECT_TRUE(log.contains("Starting background camera discovery service"));
  EXPECT_EQ(log.messages(kTag).back(), "Service started successfully");

  timer()->fire();
  timer()->fire();
  // A tick only begins a discovery, so its result has to be waited for: one from the start and two
  // from the ticks make three.
  EXPECT_TRUE(kvtest::waitUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(sdk->countOf("discoverCameraDevices"), 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(BackgroundDiscoveryTest, ASecondStartIsIgnored) {
  startService();
  // Filled by the second start's callback alone, so a single entry would show that the running
  // service had swapped its callbacks.
  std::vector<std::string> secondResults;
  kvtest::run(service->start(
      kv::BackgroundDiscoveryConfig{},
      [&](const kv::CameraDiscoveryEntity& d) { secondResults.push_back(d.deviceEntries().front()); },
      [](const std::string&) {}));
  EXPECT_EQ(sdk->countOf("discoverCameraDevices"), 1);
  EXPECT_EQ(log.levelOf("Service already running, ignoring start request"), kv::LogLevel::warning);
  timer()->fire();
  EXPECT_TRUE(kvtest::waitUntil([&] { return results.size() == 2; }));
  EXPECT_TRUE(secondResults.empty()) << "the first run's callbacks stay";
}

TEST_F(BackgroundDiscoveryTest, AFailingDiscoveryReachesTheErrorCallback) {
  sdk->on("discoverCameraDevices", FakeChannelHandler::error("-5", "bus gone"));
  startService();
  EXPECT_TRUE(results.empty());
  ASSERT_EQ(errors.size(), 1u);
  // rfind with position 0 tests for a prefix, which leaves the rest of the text free.
  EXPECT_EQ(errors[0].rfind("Discovery failed: ", 0), 0u) << errors[0];
  EXPECT_TRUE(service->isRunning()) << "a failing discovery does not stop the service";
}

TEST_F(BackgroundDiscoveryTest, StopEndsTheTicksAndDropsADiscoveryUnderWay) {
  startService();
  // The delayed reply keeps the discovery under way while stop is called; an immediate reply could
  // arrive before it.
  sdk->on("discoverCameraDevices", FakeChannelHandler::value(kvtest::defaultDiscoveryEntries(), 20));
  timer()->fire();
  // Taken before stop, so that the timer which was ticking can be checked afterwards.
  kvtest::ManualTimer* ticking = timer();
  kvtest::run(service->stop());
  EXPECT_FALSE(service->isRunning());
  EXPECT_FALSE(ticking->active);
  EXPECT_EQ(log.messages(kTag).back(), "Service stopped successfully");
  // Pumping for 60 outlasts the reply's delay of 20, so the late result had its chance to arrive.
  kvtest::pump(60);
  EXPECT_EQ(results.size(), 1u) << "the late result goes to no one";

  log.clear();
  kvtest::run(service->stop());
  EXPECT_TRUE(log.messages(kTag).empty()) << "stop while stopped does nothing";
}

TEST(CameraConnectionMonitorTest, FindsTheCameraByItsDevicePath) {
  struct Case {
    std::string path;
    std::vector<std::string> entries;
    bool expected;
  };
  // Paths are compared whole: "/dev/video" does not match "/dev/video0". An empty path finds
  // nothing, even in an entry with empty brackets.
  const std::vector<Case> cases = {
      {"/dev/video2", kvtest::defaultDiscoveryEntries(), true},
      {"/dev/video6", kvtest::defaultDiscoveryEntries(), false},
      {"/dev/video", {"Cam (/dev/video0)"}, false},
      {"", {"Cam without path", "Cam ()"}, false},
      {"/dev/video0", {}, false},
  };
  kv::CameraConnectionMonitorServiceImpl monitor;
  for (const auto& c : cases) {
    EXPECT_EQ(kvtest::run(monitor.isCameraAvailableInDiscoveryByDevicePath(c.path, c.entries)), c.expected)
        << "path '" << c.path << "'";
  }
}

}  // namespace
