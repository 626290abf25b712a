// The streaming service and the stream state holders over a stream manager with fakes.
#include <gtest/gtest.h>

#include <map>

#include "core/platform/channel/method_channel.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/data/services/camera_streaming_service_impl.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "features/camera_management/stream_test_support.h"
#include "support/fake_channel_handler.h"

namespace {

using kv::CameraEntity;
using kv::CameraFormatEntity;
using kv::KyImageFormat;
using kv::Result;
using kv::Unit;
using kvtest::FakeChannelHandler;
using kvtest::FakeNatives;
using Step = FakeNatives::Step;

constexpr const char* kStreamPath = "/dev/video0";
constexpr const char* kProviderTag = "CameraStreamProvider";
constexpr const char* kServiceTag = "CameraStreamingService";

// Builds an open camera with three formats whose position equals their index, so the default
// selection 1 is 1280 x 720 at 60 fps. An index of 3 lies past the list, and nullopt means that no
// format was chosen.
CameraEntity streamCamera(std::optional<int> selected = 1,
                          kv::KyCameraInterfaceType interface = kv::KyCameraInterfaceType::usb) {
  kv::CameraFields f;
  f.deviceName = "KV-0821-C12";
  f.devicePath = kStreamPath;
  f.interfaceType = interface;
  f.isInitialized = true;
  f.isOpen = true;
  f.formatList = {CameraFormatEntity(0, 1920, 1080, 30, KyImageFormat::mjpg),
                  CameraFormatEntity(1, 1280, 720, 60, KyImageFormat::yuy2),
                  CameraFormatEntity(2, 640, 480, 30, KyImageFormat::uyvy)};
  f.selectedFormatIndex = selected;
  return CameraEntity(f);
}

// Stands in for the service's wait: it notes the length and finishes at once. As a free function
// it keeps its arguments in the coroutine frame, whereas a coroutine lambda would depend on its
// closure staying alive.
QCoro::Task<> noDelay(std::vector<int>* delays, int ms) {
  delays->push_back(ms);
  co_return;
}

// Puts the service and the state holder on one shared manager, so a stream started through either
// is visible to the other. The SDK channel and the native frame calls are fakes; worker threads
// are real, which is why results from them are waited for.
class StreamStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk = FakeChannelHandler::install("kovirasdk");
    // Reply 0 is success for these three calls. A test that needs a failure replaces a single
    // answer with once().
    for (const char* method : {"setFormat", "startStreaming", "stopStreaming"}) {
      sdk->on(method, FakeChannelHandler::value(0));
    }
    kv::CameraStreamEnvironment environment;
    environment.cameraHandle = [](const std::string& path) -> std::optional<kv::KyCameraHandle> {
      if (path == kStreamPath) return kv::KyCameraHandle{7};
      return std::nullopt;
    };
    // Reads textureReady at call time, so a test can let the first start pass and make a later one
    // fail by clearing the flag in between.
    environment.uniqueId = [this](const std::string& path) -> std::optional<int> {
      if (path == kStreamPath && textureReady) return 1000;
      return std::nullopt;
    };
    // Each call makes a new fake, and prepare runs on it before the manager gets it. A script set
    // after a start therefore applies to the next stream and not to the running one. The created
    // list keeps the fakes reachable for the shutdown in TearDown.
    environment.natives = [this]() {
      auto natives = std::make_shared<FakeNatives>();
      if (prepare) prepare(*natives);
      created.push_back(natives);
      return natives;
    };
    environment.stopTimeoutMs = 300;
    manager = std::make_unique<kv::CameraStreamManager>(std::move(environment));
    service = std::make_unique<kv::CameraStreamingServiceImpl>(manager.get());
    service->setDelayForTesting([this](int ms) { return noDelay(&delays, ms); });

    // The override has to come before the first read, which builds the holder. It takes its frame
    // rate holder from the same container, so the fps member read below is the one that the stream
    // holder feeds.
    container.overrideProvider(kv::cameraStreamProvider, [this](kv::Ref& ref) {
      return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), manager.get());
    });
    streams = container.read(kv::cameraStreamProvider);
    fps = container.read(kv::cameraFpsProvider);
  }
  // The service and the stream holder were given a plain pointer to the manager, so they are
  // released before it. The channel handler goes last, after the worker threads have ended,
  // because an SDK stop can still follow the end of a worker.
  void TearDown() override {
    for (auto& natives : created) natives->shutdown();
    kvtest::run(manager->stopAll());
    container.disposeAll();
    streams.reset();
    service.reset();
    manager.reset();
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // Starts through the state holder and collects stream errors in the fixture. A start that fails
  // raises out of this helper, so tests of failures wrap it in EXPECT_THROW.
  void startThroughState(CameraEntity c = streamCamera()) {
    kvtest::run(streams->startStreaming(std::move(c), [this](int code) { errors.push_back(code); }));
  }
  // Gives false both for a path with a false entry and for a path with no entry. Tests for which
  // the difference matters also check the count or the whole map.
  bool flag() const {
    auto it = streams->state().find(kStreamPath);
    return it != streams->state().end() && it->second;
  }

  kvtest::ThreadLogCapture log;
  std::shared_ptr<FakeChannelHandler> sdk;
  bool textureReady = true;
  std::function<void(FakeNatives&)> prepare;
  std::vector<std::shared_ptr<FakeNatives>> created;
  std::unique_ptr<kv::CameraStreamManager> manager;
  std::unique_ptr<kv::CameraStreamingServiceImpl> service;
  std::vector<int> delays;
  std::vector<int> errors;
  kv::ProviderContainer container;
  std::shared_ptr<kv::CameraStreamNotifier> streams;
  std::shared_ptr<kv::CameraFpsNotifier> fps;
};

TEST_F(StreamStateTest, FormatIndexIsTheFirstEqualEntry) {
  EXPECT_EQ(kv::selectedFormatIndexIn(streamCamera(2)), 2);
  EXPECT_FALSE(kv::selectedFormatIndexIn(streamCamera(std::nullopt)).has_value());
  // Index 3 is out of range until the next line appends a copy of entry 0 at position 3. The
  // selected format then equals two entries, and the search returns the first match, 0, rather
  // than the selected 3.
  kv::CameraFields f = streamCamera(3).fields();
  f.formatList.push_back(f.formatList[0]);
  EXPECT_EQ(kv::selectedFormatIndexIn(CameraEntity(f)), 0);
}

TEST_F(StreamStateTest, StartThroughTheStateSetsTheFlagAndFeedsTheFrameRate) {
  startThroughState();
  EXPECT_TRUE(flag());
  EXPECT_TRUE(streams->isStreaming(kStreamPath));
  // Handle 7 comes from the environment lookup and 1 is the default selection, whose size 1280 x
  // 720 appears in the start call.
  EXPECT_EQ(sdk->callsOf("setFormat")[0].arguments, (kv::json{7, 1}));
  EXPECT_EQ(sdk->callsOf("startStreaming")[0].arguments, (kv::json{7, 1, 1280, 720}));
  EXPECT_TRUE(log.contains("Starting camera stream for /dev/video0, isMipi: false"));
  // The rate is reported while the worker runs, some time after the start has returned, so it has
  // to be waited for.
  ASSERT_TRUE(kvtest::waitUntil([&] { return fps->state().count(kStreamPath) == 1; }));
  EXPECT_GT(fps->state().at(kStreamPath), 0);

  kvtest::run(streams->stopStreaming(kStreamPath));
  EXPECT_FALSE(flag());
  // A stop sets the entry to false and keeps it, while the frame rate entry is removed.
  // Disconnection, tested further down, removes both.
  EXPECT_EQ(streams->state().count(kStreamPath), 1u);
  EXPECT_EQ(fps->state().count(kStreamPath), 0u) << "the stop reports 0";
  EXPECT_TRUE(log.contains("Successfully stopped camera stream for device /dev/video0"));
}

TEST_F(StreamStateTest, StartWithoutAFormatRaisesAndTouchesNothing) {
  EXPECT_THROW(startThroughState(streamCamera(std::nullopt)), kv::Exception);
  // The missing format is noticed before the state is written, so there is not even a false entry,
  // unlike a start that fails in the manager.
  EXPECT_TRUE(streams->state().empty());
  EXPECT_TRUE(sdk->calls().empty());
  // The service reports the same problem as a failure value where the state holder raises.
  const Result<Unit> viaService = kvtest::run(service->startStreaming(streamCamera(std::nullopt), [](int) {}));
  ASSERT_TRUE(viaService.isLeft());
  EXPECT_EQ(viaService.leftValue().message(), "No format selected for camera");
}

TEST_F(StreamStateTest, FailedStartInTheManagerRaisesAndLeavesTheFlagFalse) {
  // Without a texture id the manager reports code -1 and gives up before the first SDK call, as
  // the empty call log below shows.
  textureReady = false;
  EXPECT_THROW(startThroughState(), kv::Exception);
  EXPECT_FALSE(flag());
  // The entry exists with the value false: the path was recorded, but not as streaming.
  EXPECT_EQ(streams->state().count(kStreamPath), 1u);
  EXPECT_EQ(errors, std::vector<int>{-1});
  EXPECT_TRUE(log.contains("Error starting camera stream: Exception: No texture found for device path /dev/video0"));
  EXPECT_TRUE(sdk->calls().empty());

  std::vector<int> serviceErrors;
  // Both channels carry the failure: the result is a Left and the error callback gets -1. A caller
  // that looks at the result alone must not take it for a running stream.
  const Result<Unit> viaService =
      kvtest::run(service->startStreaming(streamCamera(), [&](int code) { serviceErrors.push_back(code); }));
  EXPECT_TRUE(viaService.isLeft()) << "a failed start is no success";
  EXPECT_EQ(serviceErrors, std::vector<int>{-1});
}

TEST_F(StreamStateTest, StreamErrorClearsTheFlagAndReachesTheCaller) {
  // One good frame and then code -4, so the error hits a stream that has already started and not
  // the start itself.
  prepare = [](FakeNatives& n) { n.script({Step::frame(), Step::code(-4)}); };
  startThroughState();
  // The callback and the removal of the worker are separate steps, so the wait asks for both
  // before anything is checked.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !errors.empty() && !manager->isStreaming(kStreamPath); }));
  EXPECT_EQ(errors, std::vector<int>{-4});
  EXPECT_FALSE(flag());
  // The worker leaves the manager first; the SDK stop follows once the worker thread has ended.
  EXPECT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("stopStreaming") == 1; }));
}

TEST_F(StreamStateTest, StoppingAPathThatDoesNotStreamOnlyClearsItsFlag) {
  kvtest::run(streams->stopStreaming(kStreamPath));
  // The false entry is written even though the path had none before, and the SDK is left alone.
  EXPECT_EQ(streams->state(), (kv::StreamingFlags{{kStreamPath, false}}));
  EXPECT_TRUE(log.contains("Camera /dev/video0 is not streaming - skipping stop operation"));
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(StreamStateTest, FrameRateReportsKeepOnlyPositiveRates) {
  streams->onFpsUpdate(kStreamPath, 29.97);
  EXPECT_EQ(fps->state(), (kv::FpsByDevicePath{{kStreamPath, 29.97}}));
  streams->onFpsUpdate(kStreamPath, 0.0);
  EXPECT_TRUE(fps->state().empty());
  // A positive rate is put back before the next bad one; otherwise the empty map would prove
  // nothing about -1.
  streams->onFpsUpdate(kStreamPath, 12.0);
  streams->onFpsUpdate(kStreamPath, -1.0);
  EXPECT_TRUE(fps->state().empty());
  streams->onFpsUpdate(kStreamPath, 12.0);
  // Every ordered comparison with NaN is false. A filter that keeps a rate when it is above 0
  // drops NaN, whereas one that drops rates of 0 or less would keep it.
  streams->onFpsUpdate(kStreamPath, std::nan(""));
  EXPECT_TRUE(fps->state().empty());
}

TEST_F(StreamStateTest, DisconnectionOfAnUnknownPathOnlyLogs) {
  int changes = 0;
  // Counts notifications, so the test also fails if the state is rewritten with an equal value and
  // listeners are told.
  auto subscription = container.listen(kv::cameraStreamProvider, [&] { ++changes; });
  streams->handleCameraDisconnection(kStreamPath);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(log.contains("Device /dev/video0 already removed from streaming state, skipping disconnection handling"));
}

TEST_F(StreamStateTest, DisconnectionEndsTheWorkerWithoutSdkCallsAndDropsThePath) {
  startThroughState();
  // Waiting for a rate makes sure that both maps hold the path, so that their emptiness afterwards
  // means something.
  ASSERT_TRUE(kvtest::waitUntil([&] { return fps->state().count(kStreamPath) == 1; }));
  streams->handleCameraDisconnection(kStreamPath);
  EXPECT_TRUE(streams->state().empty());
  EXPECT_TRUE(fps->state().empty());
  // The state is cleared before handleCameraDisconnection returns, but the worker ends later on
  // its own thread. The camera is gone by then, hence no stopStreaming call.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !manager->isStreaming(kStreamPath); }));
  EXPECT_EQ(sdk->countOf("stopStreaming"), 0);
  EXPECT_EQ(log.levelOf("Worker still exists for disconnected device /dev/video0, forcing cleanup"),
            kv::LogLevel::warning);
}

TEST_F(StreamStateTest, SyncStateFollowsTheManager) {
  // Starting through the service goes past the state holder, which leaves the manager streaming
  // while the state is empty. That is the mismatch syncState has to repair.
  kvtest::run(service->startStreaming(streamCamera(), [](int) {}));
  EXPECT_TRUE(streams->state().empty());
  streams->syncState(kStreamPath);
  EXPECT_TRUE(flag());
  EXPECT_TRUE(log.contains("Syncing state: Provider=false, Manager=true for device /dev/video0"));
  log.clear();
  // With both sides equal, the second call has nothing to change and logs nothing.
  streams->syncState(kStreamPath);
  EXPECT_FALSE(log.contains("Syncing state"));
}

TEST_F(StreamStateTest, PauseAndResumeStopsWaitsRunsRestartsAndRefreshes) {
  startThroughState();
  std::vector<std::string> order;
  // Selects another format than the running camera, so the restart and the refresh show which of
  // the two cameras they were given.
  CameraEntity updated = streamCamera(2);
  const Result<Unit> result = kvtest::run(service->pauseAndResumeStreaming(
      streamCamera(),
      [&]() -> QCoro::Task<Result<Unit>> {
        // Records whether the stream was still up when the operation ran; a stop that came too
        // late would change the text and fail the order check.
        order.push_back(manager->isStreaming(kStreamPath) ? "operation while streaming" : "operation");
        co_return kv::success();
      },
      [&]() -> QCoro::Task<CameraEntity> {
        order.push_back("updated camera");
        co_return updated;
      },
      [&](int code) { errors.push_back(code); },
      [&](CameraEntity c) -> QCoro::Task<> {
        order.push_back("refresh " + std::to_string(c.selectedFormatIndex().value_or(-1)));
        co_return;
      }));
  EXPECT_TRUE(result.isRight());
  EXPECT_EQ(delays, std::vector<int>{100});
  EXPECT_EQ(order, (std::vector<std::string>{"operation", "updated camera", "refresh 2"}));
  // The first start is in the log as well, so the last call is the restart. It carries 640 x 480
  // from the updated camera, not 1280 x 720 from the one passed in.
  EXPECT_EQ(sdk->callsOf("startStreaming").back().arguments, (kv::json{7, 2, 640, 480}));
  EXPECT_TRUE(manager->isStreaming(kStreamPath));
  EXPECT_TRUE(flag()) << "a paused and resumed stream keeps its flag";
  EXPECT_TRUE(log.contains("Property refresh completed after streaming resumed for camera /dev/video0"));
}

TEST_F(StreamStateTest, PauseAndResumeWhileNotStreamingRunsTheOperationOnly) {
  int runs = 0;
  const Result<Unit> result =
      kvtest::run(service->pauseAndResumeStreaming(streamCamera(), [&]() -> QCoro::Task<Result<Unit>> {
        ++runs;
        co_return kv::success();
      }));
  EXPECT_TRUE(result.isRight());
  EXPECT_EQ(runs, 1);
  // With no stream to pause there is no wait, no stop and no restart; the operation's own result
  // is handed back.
  EXPECT_TRUE(delays.empty());
  EXPECT_TRUE(sdk->calls().empty());
}

TEST_F(StreamStateTest, FailedOperationLeavesTheStreamStopped) {
  startThroughState();
  const Result<Unit> result =
      kvtest::run(service->pauseAndResumeStreaming(streamCamera(), []() -> QCoro::Task<Result<Unit>> {
        co_return kv::failure<Unit>(kv::CameraFailure("Failed to set format"));
      }));
  ASSERT_TRUE(result.isLeft());
  // A failure that the operation returns comes back unchanged, while the exception further down
  // gets the prefix "Operation failed: ".
  EXPECT_EQ(result.leftValue().message(), "Failed to set format");
  EXPECT_FALSE(manager->isStreaming(kStreamPath));
  // Just the start from the beginning of the test is counted, so no restart was tried after the
  // failed operation.
  EXPECT_EQ(sdk->countOf("startStreaming"), 1);

  startThroughState();
  // This lambda contains no co_await or co_return and so is no coroutine: the exception leaves the
  // call itself, before there is a task to await. The service has to catch it there too.
  const Result<Unit> raised = kvtest::run(service->pauseAndResumeStreaming(
      streamCamera(), []() -> QCoro::Task<Result<Unit>> { throw kv::Exception("boom"); }));
  ASSERT_TRUE(raised.isLeft());
  EXPECT_EQ(raised.leftValue().message(), "Operation failed: Exception: boom");
}

TEST_F(StreamStateTest, FailedStopIsReturnedBeforeTheOperation) {
  startThroughState();
  // Fails one stop only; later stops, such as those during TearDown, get the usual 0 again.
  sdk->once("stopStreaming", FakeChannelHandler::value(-1));
  int runs = 0;
  const Result<Unit> result =
      kvtest::run(service->pauseAndResumeStreaming(streamCamera(), [&]() -> QCoro::Task<Result<Unit>> {
        ++runs;
        co_return kv::success();
      }));
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().message(), "Failed to stop KoviraSDK streaming: Failed to stop streaming (code: -1)");
  // The operation may rely on the stream being down, so it must not run after a failed stop.
  EXPECT_EQ(runs, 0);
}

TEST_F(StreamStateTest, RestartThatLeavesNoWorkerIsAFailure) {
  startThroughState();
  std::vector<int> resumeErrors;
  // Cleared after the first start, so that the stop and the operation succeed and just the restart
  // fails.
  textureReady = false;
  const Result<Unit> result = kvtest::run(service->pauseAndResumeStreaming(
      streamCamera(), []() -> QCoro::Task<Result<Unit>> { co_return kv::success(); }, {},
      [&](int code) { resumeErrors.push_back(code); }));
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().message(), "Operation succeeded but failed to resume streaming: CameraFailure");
  // The restart's error goes to the callback given for the resumed stream, not to the one from the
  // first start.
  EXPECT_EQ(resumeErrors, std::vector<int>{-1});
  EXPECT_TRUE(log.contains("Failed to get updated camera, using original: "));
  EXPECT_FALSE(log.contains("Property refresh"));
}

TEST_F(StreamStateTest, ErrorsOfAResumedStreamReachTheStateAndTheCaller) {
  startThroughState();
  // Set after the first start, so the script with the error applies to the restarted stream alone.
  prepare = [](FakeNatives& n) { n.script({Step::frame(), Step::code(-3)}); };
  std::vector<int> resumeErrors;
  const Result<Unit> result = kvtest::run(service->pauseAndResumeStreaming(
      streamCamera(), []() -> QCoro::Task<Result<Unit>> { co_return kv::success(); }, {},
      [&](int code) { resumeErrors.push_back(code); },
      [](CameraEntity) -> QCoro::Task<> { throw kv::Exception("refresh failed"); }));
  EXPECT_TRUE(result.isRight()) << "the refresh does not change the result";
  EXPECT_TRUE(log.contains(
      "Property refresh failed after streaming resumed for camera /dev/video0: Exception: refresh failed"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !resumeErrors.empty() && !manager->isStreaming(kStreamPath); }));
  // The error of the resumed stream takes two ways: to the caller's callback and to the state,
  // where it clears the flag.
  EXPECT_EQ(resumeErrors, std::vector<int>{-3});
  EXPECT_FALSE(flag());
}

TEST_F(StreamStateTest, LatestStateHolderReceivesTheFrameRates) {
  // A second container builds its own pair of holders on the same manager, and the newer stream
  // holder takes over the manager's rate callback. The first container's rates therefore stay
  // empty below.
  kv::ProviderContainer other;
  other.overrideProvider(kv::cameraStreamProvider, [this](kv::Ref& ref) {
    return std::make_shared<kv::CameraStreamNotifier>(ref.read(kv::cameraFpsProvider), manager.get());
  });
  auto latest = other.read(kv::cameraStreamProvider);
  auto latestFps = other.read(kv::cameraFpsProvider);
  manager->fpsCallback(kStreamPath, 25.0);
  EXPECT_EQ(latestFps->state().count(kStreamPath), 1u);
  EXPECT_TRUE(fps->state().empty());
  other.disposeAll();
  // This pointer keeps the holder alive beyond the container's disposal, so both must go before
  // the last call can test a holder that no longer exists.
  latest.reset();
  manager->fpsCallback(kStreamPath, 25.0);  // a holder that is gone is not called
}

}  // namespace
