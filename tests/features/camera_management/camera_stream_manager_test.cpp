// The stream manager with a fake SDK channel and scripted worker natives.
#include "features/camera_management/data/services/camera_stream_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <system_error>
#include "core/utils/std_regex.h"

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/camera_handle_service.h"
#include "core/managers/texture_manager.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/ending_threads.h"
#include "core/platform/service_locator.h"
#include "features/camera_management/stream_test_support.h"
#include "support/fake_channel_handler.h"
#include "support/process_locale.h"

namespace {

using kv::CameraStreamManager;
using kv::CameraStreamStart;
using kv::KyCameraHandle;
using kv::Result;
using kv::Unit;
using kvtest::FakeChannelHandler;
using kvtest::FakeNatives;
using Step = FakeNatives::Step;

constexpr const char* kManagerPath = "/dev/video0";
constexpr const char* kOther = "/dev/video2";
constexpr const char* kTag = "CameraStreamManager";

// Works on three kinds of evidence: the calls the fake SDK channel recorded, the FakeNatives
// handed to the workers, and the lists filled by the manager's callbacks. The environment's
// lambdas read the fixture's members when they are called, so a test may change handles, uniqueIds
// or prepare after SetUp and the next start sees the change.
class StreamManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The counter is a global and outlives the fixture; without the reset, a buffer left by an
    // earlier test would fail TearDown's zero check here.
    kvtest::fakeOutstandingBuffers = 0;
    created.clear();
    errors.clear();
    fpsReports.clear();
    ended.clear();
    // The table tests call SetUp again for each row, so a script from the row before must not
    // carry over.
    prepare = nullptr;
    sdk = FakeChannelHandler::install("kovirasdk");
    // Answer 0 counts as success. A test replaces it with on() for good or with once() for a
    // single call.
    for (const char* method : {"setFormat", "startStreaming", "stopStreaming"}) {
      sdk->on(method, FakeChannelHandler::value(0));
    }
    // Handles and ids differ between the two paths, so a recorded 7 or 1000 belongs to the first
    // path and an 8 or 1001 to the second.
    handles[kManagerPath] = 7;
    handles[kOther] = 8;
    uniqueIds[kManagerPath] = 1000;
    uniqueIds[kOther] = 1001;

    kv::CameraStreamEnvironment environment;
    environment.cameraHandle = [this](const std::string& path) -> std::optional<KyCameraHandle> {
      auto it = handles.find(path);
      if (it == handles.end()) return std::nullopt;
      return KyCameraHandle{it->second};
    };
    // An erased entry gives nullopt, which the manager treats as a camera without a texture.
    environment.uniqueId = [this](const std::string& path) -> std::optional<int> {
      auto it = uniqueIds.find(path);
      if (it == uniqueIds.end()) return std::nullopt;
      return it->second;
    };
    // Makes a new fake for each request, so created[0] belongs to the first worker and created[1]
    // to its successor. prepare runs before the fake is handed out, so the script is in place
    // before a worker can use it. The list keeps a reference, which lets a test inspect or unblock
    // a fake after its worker was dropped.
    environment.natives = [this]() {
      auto natives = std::make_shared<FakeNatives>();
      if (prepare) prepare(*natives);
      created.push_back(natives);
      return natives;
    };
    // Stopping a worker that is stuck in a native call takes this long before its thread is given
    // up, so it sets the running time of the tests that use Step::block().
    environment.stopTimeoutMs = 300;
    manager = std::make_unique<CameraStreamManager>(std::move(environment));
    manager->fpsCallback = [this](const std::string& path, double fps) { fpsReports.emplace_back(path, fps); };
    manager->streamEndedCallback = [this](const std::string& path) { ended.push_back(path); };
  }

  // The order matters: the natives are shut down before stopAll waits for their workers, and the
  // buffer count is read only after the threads have gone, as a running one could still hold a
  // buffer. The channel handler goes last because stopAll may still send stopStreaming through it.
  void TearDown() override {
    for (auto& natives : created) natives->shutdown();
    if (manager) kvtest::run(manager->stopAll());
    manager.reset();
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
    kvtest::pump(5);
    EXPECT_EQ(kvtest::fakeOutstandingBuffers.load(), 0);
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // With the defaults, a start on the first path sends setFormat {7, 2} and startStreaming {7, 1,
  // 640, 480}. Passing nullopt as the index leaves setFormat out.
  CameraStreamStart request(const std::string& path = kManagerPath, std::optional<int> formatIndex = 2) {
    CameraStreamStart r;
    r.devicePath = path;
    r.format = 1;
    r.formatIndex = formatIndex;
    r.framerate = 30;
    r.width = 640;
    r.height = 480;
    // The path is captured by copy, since the manager calls this long after the argument's
    // lifetime has ended.
    r.onError = [this, path](int code) { errors.emplace_back(path, code); };
    return r;
  }
  Result<Unit> start(const std::string& path = kManagerPath, std::optional<int> formatIndex = 2) {
    return kvtest::run(manager->startCameraStream(request(path, formatIndex)));
  }
  Result<Unit> stop(const std::string& path = kManagerPath) { return kvtest::run(manager->stopCameraStream(path)); }
  std::vector<std::string> sdkMethods() const { return sdk->methods(); }
  std::vector<int> errorCodes(const std::string& path = kManagerPath) const {
    std::vector<int> out;
    for (const auto& [p, code] : errors) {
      if (p == path) out.push_back(code);
    }
    return out;
  }
  // Compares the rate exactly. That suits 0.0, the value reported by a successful stop, but not a
  // measured rate.
  bool fpsReported(const std::string& path, double fps) const {
    return std::find(fpsReports.begin(), fpsReports.end(), std::make_pair(std::string(path), fps)) != fpsReports.end();
  }
  // Ends every stream while callbacks that refer to a test's locals may still be called.
  void endStreams() {
    // TearDown's own stopAll would come too late: the test's locals are destroyed before it runs,
    // while callbacks still hold references to them.
    kvtest::run(manager->stopAll());
    kvtest::pump(10);
  }
  // A path with no rate yet reads as 0 and keeps the wait going. A failed ASSERT in here leaves
  // only this helper; the calling test records the failure and goes on.
  void waitForFrames(const std::string& path = kManagerPath) {
    ASSERT_TRUE(kvtest::waitUntil([&] { return manager->lastFps(path).value_or(0) > 0; }));
  }

  // SetUp does not clear the log, so in the table tests it still holds the messages of earlier
  // rows when it is checked after the loop.
  kvtest::ThreadLogCapture log;
  std::shared_ptr<FakeChannelHandler> sdk;
  std::map<std::string, int> handles;
  std::map<std::string, int> uniqueIds;
  std::function<void(FakeNatives&)> prepare;
  std::vector<std::shared_ptr<FakeNatives>> created;
  // The lists below are destroyed before this member, and the callbacks write to them, so TearDown
  // resets the manager explicitly while they still exist.
  std::unique_ptr<CameraStreamManager> manager;
  std::vector<std::pair<std::string, int>> errors;
  std::vector<std::pair<std::string, double>> fpsReports;
  std::vector<std::string> ended;
};

TEST_F(StreamManagerTest, StartSetsTheFormatStartsTheSdkStreamThenTheWorker) {
  ASSERT_TRUE(start().isRight());
  EXPECT_TRUE(manager->isStreaming(kManagerPath));
  EXPECT_EQ(sdkMethods(), (std::vector<std::string>{"setFormat", "startStreaming"}));
  // The handle comes first, then the format index, not the format value 1.
  EXPECT_EQ(sdk->callsOf("setFormat")[0].arguments, (kv::json{7, 2}));
  // Handle, format, width and height; the requested frame rate of 30 is not part of the SDK call.
  EXPECT_EQ(sdk->callsOf("startStreaming")[0].arguments, (kv::json{7, 1, 640, 480}));
  waitForFrames();
  ASSERT_EQ(created.size(), 1u);
  // The worker's thread writes these values, hence the atomic loads and the wait for frames before
  // them.
  EXPECT_EQ(created[0]->lastHandleId.load(), 7);
  EXPECT_EQ(created[0]->lastUploadCameraId.load(), 1000);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(manager->streamingPaths(), std::vector<std::string>{kManagerPath});

  // Without a format index the format is not set.
  ASSERT_TRUE(start(kOther, std::nullopt).isRight());
  // Still the one call made for the first path.
  EXPECT_EQ(sdk->countOf("setFormat"), 1);
  EXPECT_EQ(manager->streamingPaths(), (std::vector<std::string>{kManagerPath, kOther}));
}

// The rows fail at successively later points of the start, and sdkCalls shows how far each one
// got. Once startStreaming has been asked for, the start is undone with stopStreaming, even if the
// SDK refused it. Refusals before the thread is launched report -1, a failed launch reports -99.
TEST_F(StreamManagerTest, FailedStartsReportTheirCodeAndLeaveNothingBehind) {
  struct Row {
    const char* name;
    std::function<void(StreamManagerTest&)> arrange;
    int code;
    std::vector<std::string> sdkCalls;
  };
  const std::vector<Row> rows = {
      {"no handle", [](StreamManagerTest& t) { t.handles.erase(kManagerPath); }, -1, {}},
      {"no texture", [](StreamManagerTest& t) { t.uniqueIds.erase(kManagerPath); }, -1, {}},
      {"format refused",
       [](StreamManagerTest& t) { t.sdk->once("setFormat", FakeChannelHandler::value(-4)); },
       -1,
       {"setFormat"}},
      {"stream refused",
       [](StreamManagerTest& t) { t.sdk->once("startStreaming", FakeChannelHandler::value(-2)); },
       -1,
       {"setFormat", "startStreaming", "stopStreaming"}},
      {"thread refused",
       [](StreamManagerTest& t) {
         // Throws what std::thread itself throws when the system cannot create a thread. The
         // change sits in this row's manager and is gone with the next SetUp.
         t.manager->environment().launchThread = [](auto, auto) -> std::thread {
           throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         };
       },
       -99,
       {"setFormat", "startStreaming", "stopStreaming"}},
  };
  for (const Row& row : rows) {
    // The test framework has already run SetUp once, so the pair is closed before it is opened
    // again; the framework's final TearDown closes the last row. arrange must follow SetUp, which
    // would otherwise put back the entries it erased.
    TearDown();
    SetUp();
    row.arrange(*this);
    const Result<Unit> result = start();
    EXPECT_TRUE(result.isLeft()) << row.name;
    EXPECT_EQ(errorCodes(), std::vector<int>{row.code}) << row.name;
    EXPECT_FALSE(manager->isStreaming(kManagerPath)) << row.name;
    EXPECT_TRUE(manager->streamingPaths().empty()) << row.name;
    EXPECT_EQ(sdkMethods(), row.sdkCalls) << row.name;
    EXPECT_EQ(kv::liveStreamWorkerThreads(), 0) << row.name;
  }
  EXPECT_TRUE(log.contains("Failed to start stream worker for /dev/video0"));
}

TEST_F(StreamManagerTest, MissingTextureAndRefusedFormatAreLogged) {
  uniqueIds.erase(kManagerPath);
  EXPECT_TRUE(start().isLeft());
  EXPECT_EQ(log.levelOf("No texture found for device path /dev/video0. Texture must be created before streaming."),
            kv::LogLevel::error);
  // Puts the texture back so that the second start gets past that check and reaches the refused
  // format.
  uniqueIds[kManagerPath] = 1000;
  sdk->once("setFormat", FakeChannelHandler::value(-4));
  EXPECT_TRUE(start().isLeft());
  // The SDK's own code, -4, appears only in the log text; the error callback is given -1 for the
  // same failure, as the table test shows.
  EXPECT_EQ(log.levelOf("Failed to set format via KoviraSDKService: Failed to set format (code: -4)"),
            kv::LogLevel::error);
}

TEST_F(StreamManagerTest, StartingAStreamingPathStopsTheOldWorkerFirst) {
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  ASSERT_TRUE(start().isRight());
  // The stopStreaming in the middle is the restart ending the old stream before it sets up the new
  // one. Another order could end the new stream, as both use handle 7.
  EXPECT_EQ(sdkMethods(),
            (std::vector<std::string>{"setFormat", "startStreaming", "stopStreaming", "setFormat", "startStreaming"}));
  EXPECT_TRUE(manager->isStreaming(kManagerPath));
  EXPECT_EQ(created.size(), 2u);
  // The first worker has gone; one thread runs.
  EXPECT_TRUE(kvtest::waitUntil([] { return kv::liveStreamWorkerThreads() == 1; }));
}

TEST_F(StreamManagerTest, StopEndsTheWorkerThenTheSdkStreamAndReportsZeroFps) {
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  // A positive rate first, so that the 0.0 checked after the stop is a new report and not the
  // initial state.
  EXPECT_TRUE(fpsReports.back().second > 0);
  ASSERT_TRUE(stop().isRight());
  EXPECT_FALSE(manager->isStreaming(kManagerPath));
  EXPECT_FALSE(manager->lastFps(kManagerPath).has_value());
  EXPECT_EQ(fpsReports.back(), std::make_pair(std::string(kManagerPath), 0.0));
  EXPECT_EQ(sdk->countOf("stopStreaming"), 1);
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_TRUE(ended.empty()) << "a requested stop is no unexpected end";

  // A path without a worker: success and a zero report, no SDK call.
  fpsReports.clear();
  ASSERT_TRUE(stop(kOther).isRight());
  EXPECT_EQ(fpsReports, (std::vector<std::pair<std::string, double>>{{kOther, 0.0}}));
  EXPECT_EQ(sdk->countOf("stopStreaming"), 1);
}

// The worker's thread is no longer detached at the stop: the step that test programs take before
// they end (a leak check then stops every thread) waits for it to its last.
TEST_F(StreamManagerTest, AStoppedWorkersThreadHasEndedOnceTheExitStepReturns) {
  // The fake keeps a pointer to this local, so the thread must have ended before the test returns;
  // the wait in endThreadsBeforeExit sees to that.
  std::atomic<bool> threadEnded{false};
  prepare = [&](FakeNatives& natives) { natives.slowThreadEnd = &threadEnded; };
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  ASSERT_TRUE(stop().isRight());
  ASSERT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_TRUE(kv::endThreadsBeforeExit(30000));
  EXPECT_TRUE(threadEnded.load()) << "the worker's thread was still ending";
}

TEST_F(StreamManagerTest, FailedSdkStopIsReturnedAndKeepsTheLastFps) {
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  // Used up by the stop below, so TearDown gets the normal answer 0 again.
  sdk->once("stopStreaming", FakeChannelHandler::value(-1));
  fpsReports.clear();
  const Result<Unit> result = stop();
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue().message(), "Failed to stop KoviraSDK streaming: Failed to stop streaming (code: -1)");
  // The worker is dropped even though the SDK refused the stop. Only the rate bookkeeping differs
  // from a successful stop: the last value stays and no 0.0 is reported.
  EXPECT_FALSE(manager->isStreaming(kManagerPath));
  EXPECT_TRUE(manager->lastFps(kManagerPath).has_value());
  EXPECT_FALSE(fpsReported(kManagerPath, 0.0));
}

TEST_F(StreamManagerTest, UnresponsiveWorkerIsEndedAfterTheTimeOutAndTheSdkStopIsMadeOnce) {
  prepare = [](FakeNatives& n) { n.script({Step::block()}); };
  ASSERT_TRUE(start().isRight());
  // Without this wait the stop could reach the worker before it is stuck and end it in the normal
  // way, and the time-out would not be exercised.
  ASSERT_TRUE(kvtest::waitUntil([&] { return created[0]->blocked.load(); }));

  bool firstDone = false;
  bool secondDone = false;
  std::optional<Result<Unit>> first;
  std::optional<Result<Unit>> second;
  // The capture lives in the lambda object, not in the coroutine's frame, so runStop has to stay
  // in scope until both tasks are done. The results go out through pointers to locals that live as
  // long.
  auto runStop = [this](std::optional<Result<Unit>>* out, bool* done) -> QCoro::Task<> {
    *out = co_await manager->stopCameraStream(kManagerPath);
    *done = true;
  };
  // A QCoro task runs at once up to its first suspension, so this stop is already under way when
  // the second is called.
  auto a = runStop(&first, &firstDone);
  // A second stop of the same path waits for the first.
  auto b = runStop(&second, &secondDone);
  // Has to end before the stop limit of 300 runs out; after that both stops may finish and the
  // check below would fail.
  kvtest::pump(50);
  EXPECT_FALSE(secondDone) << "the second stop waits for the one under way";
  ASSERT_TRUE(kvtest::waitUntil([&] { return firstDone && secondDone; }));
  EXPECT_TRUE(first->isRight());
  EXPECT_TRUE(second->isRight());
  // The second caller gets the first stop's outcome without a second SDK call.
  EXPECT_EQ(sdk->countOf("stopStreaming"), 1);
  EXPECT_EQ(kv::liveStreamWorkerThreads(), 1) << "the blocked thread is abandoned, not joined";

  // The abandoned thread ends by itself once its call returns, sending nothing.
  created[0]->unblock();
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  EXPECT_TRUE(errors.empty());
}

// Calls stop on the worker itself, so the waiting is shown to be the worker's own and not only the
// manager's handling of a path.
TEST_F(StreamManagerTest, SecondStopOfTheSameWorkerWaitsForTheFirstToFinish) {
  prepare = [](FakeNatives& n) { n.script({Step::block()}); };
  ASSERT_TRUE(start().isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return created[0]->blocked.load(); }));
  auto worker = manager->workerFor(kManagerPath);
  // A late answer keeps the first stop inside its SDK call long enough to check that the second is
  // still waiting.
  sdk->on("stopStreaming", FakeChannelHandler::value(0, 100));
  bool firstDone = false;
  bool secondDone = false;
  // The worker is passed by value and so copied into the coroutine's frame, which keeps it alive
  // across the suspension even if the manager drops it.
  auto stopOnce = [](std::shared_ptr<kv::CameraStreamWorker> w, bool* done) -> QCoro::Task<> {
    co_await w->stop(false);
    *done = true;
  };
  auto a = stopOnce(worker, &firstDone);
  auto b = stopOnce(worker, &secondDone);
  ASSERT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("stopStreaming") == 1; }));
  EXPECT_FALSE(secondDone);
  ASSERT_TRUE(kvtest::waitUntil([&] { return firstDone && secondDone; }));
  EXPECT_EQ(sdk->countOf("stopStreaming"), 1);
  created[0]->unblock();
}

TEST_F(StreamManagerTest, StartWaitsForAStopOfTheSamePathUnderWay) {
  prepare = [](FakeNatives& n) { n.script({Step::block()}); };
  ASSERT_TRUE(start().isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return created[0]->blocked.load(); }));
  // The restart's fake must deliver frames. The first fake already has its script and stays
  // blocked.
  prepare = nullptr;
  bool stopped = false;
  std::optional<Result<Unit>> restarted;
  auto stopping = [&]() -> QCoro::Task<> {
    co_await manager->stopCameraStream(kManagerPath);
    stopped = true;
  };
  auto starting = [&]() -> QCoro::Task<> { restarted = co_await manager->startCameraStream(request()); };
  auto stopTask = stopping();
  // Called while the stop is suspended on the blocked worker, so the start meets a stop in
  // progress.
  auto startTask = starting();
  ASSERT_TRUE(kvtest::waitUntil([&] { return restarted.has_value(); }));
  // By the time the start has its result, the stop must have finished; if the start had not
  // waited, this would still be false.
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(restarted->isRight());
  // The old stop's SDK call came before the new start's.
  EXPECT_EQ(sdkMethods(),
            (std::vector<std::string>{"setFormat", "startStreaming", "stopStreaming", "setFormat", "startStreaming"}));
  EXPECT_TRUE(manager->isStreaming(kManagerPath)) << "the old stop did not end the new stream";
  waitForFrames();
  created[0]->unblock();
}

TEST_F(StreamManagerTest, ErrorCodesReachTheCallerThenStopTheStream) {
  struct Row {
    int code;
    int sdkStops;
  };
  // Code -3 means the camera is gone, so the stream is ended without an SDK call. The other two
  // codes end it with exactly one stopStreaming.
  for (const Row& row : {Row{-3, 0}, Row{-4, 1}, Row{-999, 1}}) {
    TearDown();
    SetUp();
    prepare = [&](FakeNatives& n) { n.script({Step::frame(), Step::code(row.code)}); };
    ASSERT_TRUE(start().isRight());
    // The SDK stop follows the flag asynchronously: wait for it as well.
    ASSERT_TRUE(kvtest::waitUntil([&] {
      // For -3 the count condition holds from the beginning (0 >= 0), so only the pause after this
      // wait can reveal a stop that must not happen.
      return !manager->isStreaming(kManagerPath) && fpsReported(kManagerPath, 0.0) &&
             sdk->countOf("stopStreaming") >= row.sdkStops;
    })) << row.code;
    kvtest::pump(20);  // a second, wrong stop would show up here
    EXPECT_EQ(errorCodes(), std::vector<int>{row.code});
    EXPECT_EQ(sdk->countOf("stopStreaming"), row.sdkStops) << row.code;
    EXPECT_EQ(ended, std::vector<std::string>{kManagerPath});
    EXPECT_TRUE(kvtest::waitForWorkerThreads());
  }
  EXPECT_TRUE(log.contains("Camera disconnection detected (error code: -3), using safe stop"));
  EXPECT_TRUE(log.contains("Skipping SDK stopStreaming call for disconnected camera /dev/video0"));
}

TEST_F(StreamManagerTest, CallerSeesTheErrorBeforeTheStopBegins) {
  prepare = [](FakeNatives& n) { n.script({Step::code(-2)}); };
  bool streamingAtCallback = false;
  CameraStreamStart r = request();
  // Replaces the fixture's callback to record the state at the moment of the error: the stream
  // must still count as running. It refers to a local, so the test ends with endStreams.
  r.onError = [&](int code) {
    errors.emplace_back(kManagerPath, code);
    streamingAtCallback = manager->isStreaming(kManagerPath);
  };
  ASSERT_TRUE(kvtest::run(manager->startCameraStream(r)).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !errors.empty() && !manager->isStreaming(kManagerPath); }));
  EXPECT_TRUE(streamingAtCallback);
  endStreams();
}

TEST_F(StreamManagerTest, WorkerThatEndsOnItsOwnIsStoppedInFull) {
  // One good frame, then an exception from the native call. The worker ends without sending a
  // code, and the manager still has to make the SDK stop and report the end.
  prepare = [](FakeNatives& n) { n.script({Step::frame(), Step::raise()}); };
  ASSERT_TRUE(start().isRight());
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return !manager->isStreaming(kManagerPath) && sdk->countOf("stopStreaming") == 1; }));
  EXPECT_TRUE(errors.empty()) << "no error code for an exception";
  EXPECT_EQ(ended, std::vector<std::string>{kManagerPath});
  EXPECT_TRUE(fpsReported(kManagerPath, 0.0));
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
}

TEST_F(StreamManagerTest, StopAllStopsInParallelDropsEveryWorkerAndReturnsTheFirstFailure) {
  ASSERT_TRUE(start(kManagerPath).isRight());
  ASSERT_TRUE(start(kOther).isRight());
  waitForFrames(kManagerPath);
  waitForFrames(kOther);
  // Handle 7 (the first path) cannot be stopped; both answers come late.
  sdk->on("stopStreaming", [&] {
    // computed looks at the handle in the call: 7 is answered with -1 and 8 with 0, so one stop
    // fails and the other succeeds whichever is asked first.
    auto answer =
        FakeChannelHandler::computed([](const kv::json& handle) { return kv::json(handle.get<int>() == 7 ? -1 : 0); });
    answer.delayMs = 200;
    return answer;
  }());
  bool done = false;
  std::optional<Result<Unit>> result;
  auto stopEverything = [&]() -> QCoro::Task<> {
    result = co_await manager->stopAll();
    done = true;
  };
  auto task = stopEverything();
  // Both SDK stops are asked for before either has answered.
  ASSERT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("stopStreaming") == 2; }));
  // stopAll may not return before the answers, which are held back by 200 ms.
  EXPECT_FALSE(done);
  ASSERT_TRUE(kvtest::waitUntil([&] { return done; }));
  ASSERT_TRUE(result->isLeft());
  EXPECT_EQ(result->leftValue().message(), "Failed to stop KoviraSDK streaming: Failed to stop streaming (code: -1)");
  EXPECT_TRUE(manager->streamingPaths().empty());
  // Unlike a single failed stop, which keeps the last rate, stopAll clears the rates even for the
  // path that failed.
  EXPECT_TRUE(manager->lastFpsMap().empty());
  EXPECT_TRUE(kvtest::waitForWorkerThreads());
  // Handle 7 would still be answered with -1, so success here shows that no stop is sent for a
  // dropped worker.
  EXPECT_TRUE(kvtest::run(manager->stopAll()).isRight());
}

TEST_F(StreamManagerTest, RequestsGoToTheWorkerOfThePath) {
  using Request = QCoro::Task<Result<Unit>> (CameraStreamManager::*)(std::string);
  // The three requests share one signature and must refuse a path without a worker with the same
  // message, so a member pointer runs them through the same checks.
  for (Request call : {&CameraStreamManager::captureImage, &CameraStreamManager::startVideoRecording,
                       &CameraStreamManager::stopVideoRecording}) {
    const Result<Unit> result = kvtest::run((manager.get()->*call)(kManagerPath));
    ASSERT_TRUE(result.isLeft());
    EXPECT_EQ(result.leftValue().message(), "Camera /dev/video0 is not streaming");
  }
  EXPECT_EQ(log.levelOf("No worker found for camera"), kv::LogLevel::error);

  ASSERT_TRUE(start().isRight());
  waitForFrames();
  EXPECT_TRUE(kvtest::run(manager->startVideoRecording(kManagerPath)).isRight());
  EXPECT_TRUE(log.contains("Found worker for camera, calling startVideoRecording"));
  // Starting the recording only hands the request over; the frames are written later on the
  // worker's thread.
  ASSERT_TRUE(kvtest::waitUntil([&] { return created[0]->recordedFrames.load() > 0; }));
  EXPECT_TRUE(kvtest::run(manager->stopVideoRecording(kManagerPath)).isRight());
  EXPECT_TRUE(kvtest::run(manager->captureImage(kManagerPath)).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return log.contains("Image captured successfully (FPS: "); }));
  EXPECT_EQ(created[0]->captures.load(), 1);
}

TEST_F(StreamManagerTest, TheCaptureLineWritesTheFrameRateWithAPointUnderACommaLocale) {
  if (!kvtest::localeInstalled(kvtest::kCommaDecimalLocale)) {
    GTEST_SKIP() << kvtest::kCommaDecimalLocale << " is not installed (scripts/setup.sh generates it)";
  }
  // Set before the start, so the worker already runs under the comma locale when it formats the
  // rate.
  kvtest::ScopedProcessLocale comma(kvtest::kCommaDecimalLocale);
  ASSERT_EQ(kvtest::ScopedProcessLocale::decimalPoint(), ",");
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  ASSERT_TRUE(kvtest::run(manager->captureImage(kManagerPath)).isRight());
  std::string line;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    for (const auto& message : log.messages(kTag)) {
      // rfind with position 0 is a prefix test.
      if (message.rfind("Image captured successfully", 0) == 0) line = message;
    }
    return !line.empty();
  }));
  // A line with "FPS: 29.97" matches, one with "FPS: 29,97" does not; exactly two decimals are
  // required.
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(Image captured successfully \(FPS: \d+\.\d\d\))"))) << line;
}

TEST_F(StreamManagerTest, CaptureRepliesAreLoggedAndAMissedFrameKeepsTheStream) {
  prepare = [](FakeNatives& n) {
    n.captureThrows = true;
    n.clockStepMicros = 40000;
  };
  ASSERT_TRUE(start().isRight());
  waitForFrames();
  // The result is a success although the capture throws: it only says that the worker took the
  // request. The outcome of the capture appears in the log.
  ASSERT_TRUE(kvtest::run(manager->captureImage(kManagerPath)).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return log.contains("Image capture failed with error code: -99"); }));
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return log.contains("Capture error details: Exception: capture library missing"); }));

  // From here on fetching a frame gives -1. That code, unlike -2, -3, -4 or -999, neither reaches
  // onError nor ends the stream; a capture that meets it fails with -2.
  created[0]->setFallback(Step::code(-1));
  // Gives the worker time to get past a frame it fetched before the change, which would otherwise
  // be captured.
  kvtest::pump(20);
  ASSERT_TRUE(kvtest::run(manager->captureImage(kManagerPath)).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return log.contains("Image capture failed with error code: -2"); }));
  EXPECT_TRUE(manager->isStreaming(kManagerPath));
  EXPECT_TRUE(errors.empty());
}

TEST_F(StreamManagerTest, SoftwareFramesReachTheCallback) {
  prepare = [](FakeNatives& n) { n.software = true; };
  std::vector<std::pair<int, qsizetype>> frames;
  manager->softwareFrameCallback = [&](int cameraId, QByteArray bytes, int width, int height, int format, double) {
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(format, 1);
    frames.emplace_back(cameraId, bytes.size());
  };
  ASSERT_TRUE(start().isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !frames.empty(); }));
  // The callback is given the camera's unique id, 1000, not its SDK handle, 7.
  EXPECT_EQ(frames[0], std::make_pair(1000, qsizetype{64}));
  endStreams();
}

TEST_F(StreamManagerTest, FrameCountsReachTheFrameCallbackWithoutBytes) {
  std::vector<int64_t> counts;
  CameraStreamStart r = request();
  // Without software frames the caller gets only the count, and the bytes stay empty.
  r.onFrameData = [&](std::optional<QByteArray> bytes, int64_t count) {
    EXPECT_FALSE(bytes.has_value());
    counts.push_back(count);
  };
  ASSERT_TRUE(kvtest::run(manager->startCameraStream(r)).isRight());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !counts.empty(); }));
  EXPECT_EQ(counts[0], 64);
  endStreams();
}

QCoro::Task<> initializeNothing() { co_return; }
// The 5 differs from the camera id on purpose of the check below: the worker must upload to 1000,
// not to the texture's own id.
QCoro::Task<std::int64_t> createTextureFive(int, int, int) { co_return 5; }

// Knows only the first path, so a start on the second one has neither a handle nor a texture and
// must fail.
class HandleFromLocator : public kv::CameraHandleService {
 public:
  std::optional<KyCameraHandle> getCameraHandle(const std::string& path) override {
    if (path == kManagerPath) return KyCameraHandle{7};
    return std::nullopt;
  }
  bool validateHandle(const KyCameraHandle& handle) override { return handle.handleId > 0; }
  void debugCameraHandles() override {}
};

TEST_F(StreamManagerTest, DefaultLookUpsUseTheServiceLocator) {
  // The locator is shared by the whole process, so it is emptied before the test registers its
  // services and again at the end.
  kv::sl.reset();
  kv::sl.registerLazySingleton<kv::CameraHandleService>([] { return std::make_shared<HandleFromLocator>(); });
  auto textures =
      std::make_shared<kv::TextureManager>(kv::TextureManager::Backend{initializeNothing, createTextureFive, {}});
  // Returns the instance made above, so the manager's look-up finds the texture created on the
  // next line. That texture has to exist before the start, which otherwise fails.
  kv::sl.registerLazySingleton<kv::TextureManager>([textures] { return textures; });
  ASSERT_TRUE(kvtest::run(textures->getTextureForCamera(kManagerPath, 640, 480)).has_value());

  // Only natives is set; cameraHandle and uniqueId keep their defaults, which are what this test
  // exercises.
  kv::CameraStreamEnvironment environment;
  environment.natives = [this]() {
    auto natives = std::make_shared<FakeNatives>();
    created.push_back(natives);
    return natives;
  };
  CameraStreamManager located(environment);
  ASSERT_TRUE(kvtest::run(located.startCameraStream(request())).isRight());
  EXPECT_EQ(sdk->callsOf("startStreaming")[0].arguments, (kv::json{7, 1, 640, 480}));
  ASSERT_TRUE(kvtest::waitUntil([&] { return created.back()->lastUploadCameraId.load() == 1000; }));
  EXPECT_TRUE(kvtest::run(located.startCameraStream(request(kOther))).isLeft());
  EXPECT_TRUE(kvtest::run(located.stopAll()).isRight());
  kv::sl.reset();
}

// The clean-up's pauses pass at once; its time limits are real.
QCoro::Task<> shortPauses(int ms) {
  // If the long waits were skipped too, the clean-up's limit would run out before the stream had
  // stopped and it would report a time-out.
  if (ms >= kv::AppCleanupService::kStreamStopLimitMs) co_await kv::delay(ms);
}

TEST_F(StreamManagerTest, ExitCleanUpStopsTheStreamsOfTheProcessWideManager) {
  auto& cleanup = kv::AppCleanupService::instance();
  cleanup.resetForTesting();
  cleanup.setResetServiceLocator([] {});
  cleanup.setDelay(shortPauses);
  // An empty exit function lets the test program carry on after the clean-up has run.
  cleanup.setExitFunction([](int) {});
  CameraStreamManager::registerExitCleanup();

  CameraStreamManager& shared = CameraStreamManager::instance();
  // This manager outlives the test, and the lambda set below captures the fixture. The saved
  // environment is put back at the end so that no later start calls into a destroyed object.
  const kv::CameraStreamEnvironment saved = shared.environment();
  shared.environment().cameraHandle = [](const std::string&) {
    return std::optional<KyCameraHandle>(KyCameraHandle{7});
  };
  shared.environment().uniqueId = [](const std::string&) { return std::optional<int>(1000); };
  shared.environment().natives = [this]() {
    auto natives = std::make_shared<FakeNatives>();
    created.push_back(natives);
    return natives;
  };
  ASSERT_TRUE(kvtest::run(shared.startCameraStream(request())).isRight());
  // A refused stop must count as an issue but not as a time-out; the two log checks below tell
  // these outcomes apart.
  sdk->once("stopStreaming", FakeChannelHandler::value(-1));
  kvtest::run(cleanup.run());
  EXPECT_FALSE(shared.isStreaming(kManagerPath));
  EXPECT_EQ(sdk->countOf("stopStreaming"), 1);
  EXPECT_TRUE(log.contains("Camera stream cleanup completed with issues"));
  EXPECT_FALSE(log.contains("Camera stream cleanup timed out, forcing close"));
  shared.environment() = saved;
  cleanup.resetForTesting();
}

}  // namespace
