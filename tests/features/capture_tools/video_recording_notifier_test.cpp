/*
 * Drives the recording state holder through starting, stopping and recordings that the recorder
 * ends itself. A start asks the recorder, opens the file and then has the camera worker feed it. A
 * stop ends the feeding, waits a moment and then closes the file. The tests compare the shared
 * call log with that order, and the state and signals with the outcome. To overlap two operations,
 * a test holds the start or the stop delay open with a completer and releases it later.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "capture_test_support.h"
#include "core/platform/async.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "support/event_loop.h"

namespace {

using kv::VideoRecordingNotifier;
using std::chrono::seconds;
using Log = std::vector<std::string>;

// Sets the flag only after the awaited call has returned, so a test can see whether it is still
// waiting. Both pointers must stay valid until then.
QCoro::Task<> stopIfRunningThenMark(VideoRecordingNotifier* notifier, bool* done) {
  co_await notifier->stopRecordingIfRunning();
  *done = true;
}

// The holder over the real use cases, a recorder and worker that write into one call log, a
// clock moved by hand and a media folder in a temporary folder.
class VideoRecordingNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    store = std::make_shared<kv::PreferenceStore>(temp.filePath("prefs.json"));
    mediaFolder = temp.filePath("media").toStdString();
    streaming->streaming.insert("/dev/video0");
  }

  // Builds a notifier and returns it once its first load is over. The callbacks read the fixture's
  // members when they are called, so a test can change the camera or a failure later. What the
  // load itself reads, such as storeFails or a recording already running, must be set before this
  // call. A second call replaces both spies and empties the log, so they then follow the newest
  // notifier.
  std::unique_ptr<VideoRecordingNotifier> makeNotifier() {
    auto media = std::make_shared<kv::ManageMediaDirectoryUseCase>(
        [this]() -> std::shared_ptr<kv::PreferenceStore> {
          // Thrown when the store is asked for, not when the use case is built, so the failure
          // appears during the load.
          if (storeFails) throw kv::Exception("store locked");
          return store;
        },
        [this] { return QString::fromStdString(mediaFolder); }, clock.function());
    kv::VideoRecordingEnvironment environment;
    // A coroutine lambda reaches its captures through the closure object, so the closure must
    // outlive each coroutine it starts.
    environment.startFeeding = [this](std::string path) -> QCoro::Task<kv::Result<kv::Unit>> {
      log->push_back("feed " + path);
      if (feedFailure) co_return kv::failure<kv::Unit>(*feedFailure);
      co_return kv::success();
    };
    environment.stopFeeding = [this](std::string path) -> QCoro::Task<kv::Result<kv::Unit>> {
      log->push_back("unfeed " + path);
      co_return kv::success();
    };
    environment.delay = [this](int ms) -> QCoro::Task<> {
      // Logged before the possible wait, so the entry is there even while a test holds the delay.
      // Without a completer the delay ends at once and the tests lose no real time.
      log->push_back("delay " + std::to_string(ms));
      if (holdDelay) co_await *holdDelay;
    };
    environment.clock = clock.function();
    // Ten minutes, far longer than a test runs. The ticks that count are the direct calls of
    // onClockTick().
    environment.clockIntervalMs = 600000;
    auto notifier = std::make_unique<VideoRecordingNotifier>(
        std::make_shared<kv::StartVideoRecordingUseCase>(repository, streaming),
        std::make_shared<kv::StopVideoRecordingUseCase>(repository),
        std::make_shared<kv::GetVideoRecordingStatusUseCase>(repository), media, [this] { return camera; },
        environment);
    // Loading ends in data or in an error, and both let this wait finish. A test that expects data
    // checks for it separately.
    EXPECT_TRUE(kvtest::waitUntil([&] { return !notifier->state().isLoading(); }));
    saved = std::make_unique<QSignalSpy>(notifier.get(), &VideoRecordingNotifier::videoSaved);
    failed = std::make_unique<QSignalSpy>(notifier.get(), &VideoRecordingNotifier::recordingFailed);
    // Drops what the load has logged, so a test's expected log begins with its own first action.
    log->clear();
    return notifier;
  }
  // Records a test failure if the state holds no data, then reads it. Read it anew after an
  // operation, since the notifier's state changes with it.
  const kv::VideoRecordingState& data(const VideoRecordingNotifier& notifier) {
    EXPECT_TRUE(notifier.state().hasData());
    return notifier.state().value();
  }
  // The stamp is the manual clock's time when the recording starts, so two recordings need the
  // clock moved between them to get different names.
  std::string videoPath(const char* stamp) const { return mediaFolder + "/video_" + stamp + ".avi"; }

  QTemporaryDir temp;
  std::shared_ptr<kv::PreferenceStore> store;
  bool storeFails = false;
  std::string mediaFolder;
  kvtest::ManualClock clock;
  // Must be declared before the repository, whose initialiser takes this log.
  std::shared_ptr<Log> log = std::make_shared<Log>();
  std::shared_ptr<kvtest::FakeRecordingRepository> repository = std::make_shared<kvtest::FakeRecordingRepository>(log);
  std::shared_ptr<kvtest::FakeStreamingService> streaming = std::make_shared<kvtest::FakeStreamingService>();
  std::optional<kv::CameraEntity> camera = kvtest::testCamera();
  std::optional<kv::Failure> feedFailure;
  // When set, the delay inside a stop waits until the test completes it, which keeps the stop
  // under way.
  std::optional<kv::Completer<void>> holdDelay;
  std::unique_ptr<QSignalSpy> saved;
  std::unique_ptr<QSignalSpy> failed;
};

TEST_F(VideoRecordingNotifierTest, RecorderOpensBeforeFramesAndFramesStopBeforeItCloses) {
  auto notifier = makeNotifier();
  EXPECT_EQ(data(*notifier).currentDirectory, mediaFolder);
  kvtest::run(notifier->startRecording());
  const std::string path = videoPath("2025-03-14T09-30-05");
  // The file is open before the worker is told to feed it, so no frame arrives at a recorder that
  // is not ready.
  EXPECT_EQ(*log, (Log{"isRecording", "start " + path + " 640x480@30", "feed /dev/video0"}));
  ASSERT_TRUE(data(*notifier).isRecording());
  EXPECT_EQ(data(*notifier).recording.outputPath(), path);
  EXPECT_TRUE(notifier->isClockRunning());

  // 65 seconds after the start a tick shows "00:01:05".
  clock.advance(seconds(65));
  notifier->onClockTick();
  EXPECT_EQ(data(*notifier).formattedDuration(), "00:01:05");

  // One more second passes without a tick. The final duration of 66 seconds then shows that stop
  // reads the clock itself and does not keep the last value displayed.
  clock.advance(seconds(1));
  log->clear();
  kvtest::run(notifier->stopRecording());
  // Feeding ends first, and the pause of 100 comes before the file is closed. The second
  // isRecording is the stop use case's own check.
  EXPECT_EQ(*log, (Log{"unfeed /dev/video0", "delay 100", "isRecording", "stop"}));
  EXPECT_FALSE(data(*notifier).isRecording());
  EXPECT_EQ(data(*notifier).lastRecordedVideoPath, path);
  EXPECT_EQ(data(*notifier).recording.duration(), seconds(66));
  EXPECT_FALSE(data(*notifier).lastError.has_value());
  EXPECT_FALSE(notifier->isClockRunning());
  ASSERT_EQ(saved->count(), 1);
  EXPECT_EQ(saved->at(0).at(0).toString().toStdString(), path);
  EXPECT_EQ(failed->count(), 0);

  // A tick after the stop changes nothing.
  int changes = 0;
  QObject::connect(notifier.get(), &kv::NotifierBase::changed, [&] { ++changes; });
  notifier->onClockTick();
  EXPECT_EQ(changes, 0);
}

TEST_F(VideoRecordingNotifierTest, WorkerThatCannotBeToldClosesTheFileAgainAndShowsTheFailure) {
  feedFailure = kv::CameraFailure("Camera /dev/video0 is not streaming");
  auto notifier = makeNotifier();
  kvtest::run(notifier->startRecording());
  const std::string path = videoPath("2025-03-14T09-30-05");
  // The recorder was already open when the worker refused, so the start undoes itself: the closing
  // isRecording and stop come from the stop use case. The file is closed, yet no saved signal is
  // sent, because the start as a whole failed.
  EXPECT_EQ(*log, (Log{"isRecording", "start " + path + " 640x480@30", "feed /dev/video0", "isRecording", "stop"}));
  EXPECT_FALSE(repository->recording);
  EXPECT_FALSE(data(*notifier).isRecording());
  EXPECT_FALSE(notifier->isClockRunning());
  EXPECT_EQ(data(*notifier).lastError, "Failed to start video recording: Camera /dev/video0 is not streaming");
  ASSERT_EQ(failed->count(), 1);
  EXPECT_EQ(saved->count(), 0);
}

TEST_F(VideoRecordingNotifierTest, FailedStopKeepsTheRecordingRunningAndSavesNothing) {
  auto notifier = makeNotifier();
  kvtest::run(notifier->startRecording());
  kvtest::run(notifier->stopRecording());
  ASSERT_EQ(saved->count(), 1);
  const auto firstPath = data(*notifier).lastRecordedVideoPath;

  // Moves the second recording's stamp from 05 to 07 seconds, which is the name expected at the
  // end of the test.
  clock.advance(seconds(2));
  kvtest::run(notifier->startRecording());
  // From here the recorder refuses to stop. The notifier has to keep showing a recording, because
  // one is still running.
  repository->stopFailure = kv::ServerFailure("Failed to stop video recording: generalError");
  clock.advance(seconds(5));
  kvtest::run(notifier->stopRecording());
  EXPECT_TRUE(data(*notifier).isRecording());
  EXPECT_EQ(data(*notifier).lastError, "Failed to stop video recording: generalError");
  EXPECT_TRUE(notifier->isClockRunning());
  EXPECT_EQ(saved->count(), 1);  // no second "saved" for the old file
  EXPECT_EQ(failed->count(), 1);
  EXPECT_EQ(data(*notifier).lastRecordedVideoPath, firstPath);
  // The clock counts on from the recording's start.
  clock.advance(seconds(3));
  notifier->onClockTick();
  // 5 seconds before the failed stop and 3 after it make 8, so the failed attempt did not restart
  // the count.
  EXPECT_EQ(data(*notifier).formattedDuration(), "00:00:08");

  // With the failure gone the same recording can be stopped, and only now is its path taken over
  // as the last video.
  repository->stopFailure.reset();
  kvtest::run(notifier->stopRecording());
  EXPECT_FALSE(data(*notifier).isRecording());
  EXPECT_EQ(data(*notifier).lastRecordedVideoPath, videoPath("2025-03-14T09-30-07"));
  EXPECT_EQ(saved->count(), 2);
}

TEST_F(VideoRecordingNotifierTest, AVideoThatLacksFramesIsSignalledWithTheCountsAfterItIsSaved) {
  auto notifier = makeNotifier();
  // makeNotifier() has no spy for this signal, so the test adds its own.
  QSignalSpy dropped(notifier.get(), &VideoRecordingNotifier::framesDropped);
  std::vector<std::string> order;
  // Both signals write into one list because separate spies would give their counts but not their
  // order.
  QObject::connect(notifier.get(), &VideoRecordingNotifier::videoSaved, [&] { order.push_back("saved"); });
  QObject::connect(notifier.get(), &VideoRecordingNotifier::framesDropped, [&] { order.push_back("dropped"); });
  struct Row {
    std::optional<kv::RecordingFrameCounts> told;
    bool signalled;
  };
  const Row rows[] = {
      {kv::RecordingFrameCounts{231, 120}, true},
      {kv::RecordingFrameCounts{600, 0}, false},
      {std::nullopt, false},  // a recorder that does not count
  };
  for (const Row& row : rows) {
    order.clear();
    dropped.clear();
    // The fake recorder hands these counts back when it is stopped.
    repository->stoppedFrames = row.told;
    kvtest::run(notifier->startRecording());
    clock.advance(seconds(8));
    kvtest::run(notifier->stopRecording());
    ASSERT_FALSE(data(*notifier).isRecording());
    EXPECT_EQ(data(*notifier).lastRecordingFrames, row.told);
    // Dropped frames are not an error: the video is saved and the signal only adds to that.
    EXPECT_FALSE(data(*notifier).lastError.has_value());
    if (!row.signalled) {
      EXPECT_EQ(order, std::vector<std::string>{"saved"});
      continue;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"saved", "dropped"}));
    ASSERT_EQ(dropped.count(), 1);
    // The signal gives the dropped frames first and the received ones second, the reverse of the
    // order in RecordingFrameCounts.
    EXPECT_EQ(dropped.at(0).at(0).toLongLong(), 120);
    EXPECT_EQ(dropped.at(0).at(1).toLongLong(), 231);
  }
  EXPECT_EQ(kv::droppedFramesWarning({231, 120}), "120 of 231 frames were dropped: the encoder could not keep up");
}

TEST_F(VideoRecordingNotifierTest, EveryRefusalIsSignalledEvenWithTheSameText) {
  repository->startFailure = kv::ServerFailure("Failed to start video recording: invalidArguments");
  auto notifier = makeNotifier();
  kvtest::run(notifier->startRecording());
  kvtest::run(notifier->startRecording());
  EXPECT_EQ(data(*notifier).lastError, "Failed to start video recording: invalidArguments");
  // The second refusal leaves lastError with the same text, so the state alone could not tell it
  // from the first. The signal count can.
  ASSERT_EQ(failed->count(), 2);
  EXPECT_EQ(failed->at(1).at(0).toString(), failed->at(0).at(0).toString());
  // A recorder that refuses to open leaves the worker untouched.
  EXPECT_EQ(std::count(log->begin(), log->end(), "feed /dev/video0"), 0);
}

TEST_F(VideoRecordingNotifierTest, StartWithoutCameraOrMediaFolderFails) {
  auto notifier = makeNotifier();
  camera.reset();
  kvtest::run(notifier->startRecording());
  EXPECT_EQ(data(*notifier).lastError, "No camera selected");
  // The camera is checked before the recorder is asked anything.
  EXPECT_TRUE(log->empty());

  camera = kvtest::testCamera();
  // A plain file stands where the media folder's parent should be, so creating "blocker/media"
  // must fail. Loading still succeeds, and the failure comes when a recording starts.
  QFile blocker(temp.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  mediaFolder = temp.filePath("blocker/media").toStdString();
  auto blocked = makeNotifier();
  kvtest::run(blocked->startRecording());
  const std::string error = data(*blocked).lastError.value_or("");
  // Only the start of the text is compared, because the reason after the dash comes from the
  // system.
  EXPECT_EQ(
      error.rfind("Failed to start video recording: Exception: Failed to create directory: " + mediaFolder + " - ", 0),
      0u)
      << error;
  EXPECT_TRUE(log->empty());
}

TEST_F(VideoRecordingNotifierTest, RecordingFoundRunningAtStartStaysAtZeroAndCanBeStopped) {
  // Set before the notifier is built, so its first load finds a recording that it did not start.
  repository->recording = true;
  auto notifier = makeNotifier();
  ASSERT_TRUE(data(*notifier).isRecording());
  EXPECT_TRUE(notifier->isClockRunning());
  clock.advance(seconds(30));
  notifier->onClockTick();
  // The start time of such a recording is unknown, so the duration stays at zero after 30 seconds
  // although the clock runs.
  EXPECT_EQ(data(*notifier).formattedDuration(), "00:00:00");
  kvtest::run(notifier->stopRecording());
  EXPECT_FALSE(repository->recording);
  EXPECT_FALSE(data(*notifier).isRecording());
}

TEST_F(VideoRecordingNotifierTest, StoreThatCannotOpenMakesTheErrorState) {
  storeFails = true;
  auto notifier = makeNotifier();
  ASSERT_TRUE(notifier->state().hasError());
  // The text grows by a layer at each level: "store locked" becomes "Exception: store locked",
  // then gets the media directory prefix, and the whole is shown as an exception again.
  EXPECT_EQ(notifier->state().errorText(), "Exception: Failed to get media directory: Exception: store locked");
}

TEST_F(VideoRecordingNotifierTest, StopUnderWayIsAwaitedAndNewFoldersAreFollowed) {
  auto notifier = makeNotifier();
  kvtest::run(notifier->startRecording());
  holdDelay.emplace();
  // Runs as far as the held delay and suspends there, so the state is loading while the next call
  // comes in.
  auto firstStop = notifier->stopRecording();
  EXPECT_TRUE(notifier->state().isLoading());
  bool waited = false;
  auto waiter = stopIfRunningThenMark(notifier.get(), &waited);
  // Gives the waiter the chance to finish too early. It must stay suspended for as long as the
  // first stop does.
  kvtest::pump(20);
  EXPECT_FALSE(waited);
  holdDelay->complete();
  EXPECT_TRUE(kvtest::waitUntil([&] { return waited; }));
  EXPECT_FALSE(data(*notifier).isRecording());
  // The waiter joined the stop under way. Had it started its own, the log could hold a second
  // "stop".
  EXPECT_EQ(std::count(log->begin(), log->end(), "stop"), 1);
  holdDelay.reset();

  ASSERT_TRUE(QDir(temp.path()).mkdir("chosen"));
  // The folder is written straight into the store, past the notifier, and
  // syncDirectoryWithCapture() then picks it up.
  ASSERT_TRUE(kvtest::run(store->setString("media_directory", temp.filePath("chosen").toStdString())).isRight());
  kvtest::run(notifier->syncDirectoryWithCapture());
  EXPECT_EQ(data(*notifier).currentDirectory, temp.filePath("chosen").toStdString());
}

// A format change, a firmware update or the exit that comes while a recording starts finds it
// stopped and saved when it goes on, not running behind it.
TEST_F(VideoRecordingNotifierTest, StopIfRunningWaitsForAStartUnderWayAndStopsIt) {
  struct Case {
    const char* name;
    bool startFails;
  };
  const Case cases[] = {{"a start that succeeds", false}, {"a start that fails", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto notifier = makeNotifier();
    // Has to be in place before the start, which then halts inside the recorder after its call is
    // logged.
    repository->holdStart.emplace();
    // The repository serves both cases, so a failure must not carry over from one to the next.
    repository->startFailure.reset();
    if (c.startFails) repository->startFailure = kv::ServerFailure("Failed to start video recording: generalError");
    auto starting = notifier->startRecording();
    ASSERT_TRUE(kvtest::waitUntil([&] { return log->size() == 2; }));  // isRecording, start
    const std::string startCall = log->at(1);
    // Cuts the path out of the logged call, since the clock moves between the cases and the stamp
    // with it. "start " takes 6 characters, and the path runs to the next space: in "start
    // /m/v.avi 640x480@30" that space is at 14, which gives 8 characters, "/m/v.avi". This needs a
    // path without spaces.
    const std::string path = startCall.substr(6, startCall.find(' ', 6) - 6);
    bool stopped = false;
    auto waiter = stopIfRunningThenMark(notifier.get(), &stopped);
    kvtest::pump(20);
    EXPECT_FALSE(stopped);
    // The time passes while the start is still held, so the duration checked below shows whether
    // the wait for the recorder counts.
    clock.advance(seconds(2));
    repository->holdStart->complete();
    ASSERT_TRUE(kvtest::waitUntil([&] { return stopped; }));
    EXPECT_FALSE(repository->recording);
    EXPECT_FALSE(data(*notifier).isRecording());
    if (c.startFails) {
      // After a failed start nothing records, so the waiter returns without sending a stop.
      EXPECT_EQ(*log, (Log{"isRecording", startCall}));
      EXPECT_EQ(saved->count(), 0);
    } else {
      EXPECT_EQ(*log, (Log{"isRecording", startCall, "feed /dev/video0", "unfeed /dev/video0", "delay 100",
                           "isRecording", "stop"}));
      EXPECT_EQ(data(*notifier).lastRecordedVideoPath, path);
      EXPECT_EQ(data(*notifier).recording.duration(), seconds(2)) << "counted from the click";
      EXPECT_EQ(saved->count(), 1);
    }
    repository->holdStart.reset();
  }
}

TEST_F(VideoRecordingNotifierTest, StopIfRunningStopsARunningRecording) {
  auto notifier = makeNotifier();
  kvtest::run(notifier->stopRecordingIfRunning());
  // With nothing running the call returns without even asking the recorder for its status.
  EXPECT_TRUE(log->empty());
  kvtest::run(notifier->startRecording());
  kvtest::run(notifier->stopRecordingIfRunning());
  EXPECT_FALSE(data(*notifier).isRecording());
  EXPECT_EQ(saved->count(), 1);
}

TEST_F(VideoRecordingNotifierTest, ARecordingTheRecorderEndsStopsThereWithItsCauseAndTheFramesWrittenBefore) {
  // fileKept decides whether the recorder's report names a saved video, and duringStop whether the
  // report arrives while a stop is halted in its delay.
  struct Case {
    const char* name;
    bool fileKept;
    bool duringStop;
  };
  const Case cases[] = {
      {"while recording", true, false},
      {"before any frame was written", false, false},
      {"while the user stops it", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto notifier = makeNotifier();
    kvtest::run(notifier->startRecording());
    ASSERT_TRUE(data(*notifier).isRecording());
    // Copied out of the state, because the recording is over by the time the path is compared.
    const std::string path = *data(*notifier).recording.outputPath();
    clock.advance(seconds(7));
    log->clear();
    kv::RecorderFailure ended;
    ended.message = "Cannot write " + path + ": No space left on device";
    if (c.fileKept) ended.savedVideoPath = path;
    if (c.duringStop) {
      holdDelay.emplace();
      auto stopping = notifier->stopRecording();
      // The report lands between the end of feeding and the status check. That check then finds no
      // recording, which is why the log has no "stop".
      repository->endByItself(ended);
      holdDelay->complete();
      ASSERT_TRUE(kvtest::waitUntil([&] { return !notifier->state().isLoading(); }));
      // The recorder no longer records, so nothing is stopped; the failure is the outcome.
      EXPECT_EQ(*log, (Log{"unfeed /dev/video0", "delay 100", "isRecording"}));
      holdDelay.reset();
    } else {
      repository->endByItself(ended);
      // The worker is told to stop feeding too.
      EXPECT_TRUE(kvtest::waitUntil([&] { return *log == Log{"unfeed /dev/video0"}; }));
    }
    EXPECT_FALSE(data(*notifier).isRecording());
    EXPECT_FALSE(notifier->isClockRunning());
    // The duration stays at the 7 seconds that had passed when the recorder gave up.
    EXPECT_EQ(data(*notifier).recording.duration(), seconds(7));
    EXPECT_EQ(data(*notifier).lastError, ended.message);
    ASSERT_EQ(failed->count(), 1);
    EXPECT_EQ(failed->at(0).at(0).toString().toStdString(), ended.message);
    // Without a kept file both sides are empty. Each case has a new notifier, so no path from an
    // earlier case can appear here.
    EXPECT_EQ(data(*notifier).lastRecordedVideoPath, ended.savedVideoPath);
    ASSERT_EQ(saved->count(), c.fileKept ? 1 : 0);
    if (c.fileKept) {
      EXPECT_EQ(saved->at(0).at(0).toString().toStdString(), path);
    }

    // A report that comes when nothing records changes nothing; the next recording starts.
    repository->endByItself(ended);
    EXPECT_EQ(failed->count(), 1);
    // Gives the next recording a stamp of its own.
    clock.advance(seconds(1));
    kvtest::run(notifier->startRecording());
    EXPECT_TRUE(data(*notifier).isRecording());
    // A successful start clears the error that the ended recording left behind.
    EXPECT_FALSE(data(*notifier).lastError.has_value());
    // Leaves the shared repository idle. Otherwise the next case's notifier would load with a
    // recording already running.
    kvtest::run(notifier->stopRecording());
  }
}

}  // namespace
