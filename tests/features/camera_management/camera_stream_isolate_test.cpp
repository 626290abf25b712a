// The stream worker against scripted native calls, through the real ports.
#include "features/camera_management/data/services/camera_stream_isolate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "features/camera_management/stream_test_support.h"

namespace {

using kv::CameraErrorCode;
using kv::FpsCalculator;
using kv::IsolateMessage;
using kv::IsolateMessageType;
using kvtest::FakeNatives;
using kvtest::startMap;
using kvtest::WorkerHarness;
using Step = FakeNatives::Step;
using Type = IsolateMessageType;

constexpr const char* kTag = "CameraStreamIsolate";

TEST(CameraErrorCodeTest, CodesMessagesAndLookUp) {
  // One error kind with its number and text. The loop checks both directions, from kind to code
  // and from code back to kind.
  struct Row {
    CameraErrorCode::Value kind;
    int code;
    const char* message;
  };
  const Row rows[] = {
      {CameraErrorCode::timeout, -1, "Camera timeout"},
      {CameraErrorCode::occupied, -2, "Camera occupied by other application"},
      {CameraErrorCode::internalError, -3, "Camera encountered an internal error"},
      {CameraErrorCode::bufferCorrupted, -4, "Camera buffer corrupted"},
      {CameraErrorCode::captureError, -99, "Image capture failed"},
      {CameraErrorCode::unknown, -999, "Unknown camera error"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CameraErrorCode(row.kind).code(), row.code);
    EXPECT_EQ(CameraErrorCode(row.kind).message(), row.message);
    EXPECT_EQ(CameraErrorCode::fromCode(row.code), row.kind);
  }
  // Numbers outside the table map to unknown, whose own code is -999, so the original number is
  // lost. That includes 0, which is not an error kind of its own.
  EXPECT_EQ(CameraErrorCode::fromCode(-7), CameraErrorCode::unknown);
  EXPECT_EQ(CameraErrorCode::fromCode(0), CameraErrorCode::unknown);
}

TEST(StreamingConfigTest, RequiresEveryIntegerAndDefaultsIsMipi) {
  kv::json map = startMap(1001, 9, true, 3, 1280, 720);
  const auto config = kv::StreamingConfig::fromMap(map);
  EXPECT_EQ(config, (kv::StreamingConfig{1001, 9, 3, 1280, 720, true}));

  // Each pass removes one key from a complete map, so the exception can only be due to that key.
  // There is no default for these integers.
  for (const char* key : {"cameraId", "handleId", "format", "width", "height"}) {
    kv::json missing = startMap();
    missing.erase(key);
    EXPECT_THROW(kv::StreamingConfig::fromMap(missing), kv::Exception) << key;
  }
  kv::json noMipi = startMap();
  // Unlike the integers, isMipi may be absent or null; both read as false, which selects the
  // regular byte path.
  noMipi.erase("isMipi");
  EXPECT_FALSE(kv::StreamingConfig::fromMap(noMipi).isMipi);
  noMipi["isMipi"] = nullptr;
  EXPECT_FALSE(kv::StreamingConfig::fromMap(noMipi).isMipi);
}

TEST(FpsCalculatorTest, FirstFrameZeroThenRunningAverage) {
  FpsCalculator fps;
  // Made-up time points keep the intervals exact; real clock readings would vary from run to run.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(5);
  // A single frame has no interval yet, so the rate is 0 and not a division by zero.
  EXPECT_EQ(fps.calculateFps(t0), 0.0);
  // 40 ms: the average starts at the first interval.
  EXPECT_DOUBLE_EQ(fps.calculateFps(t0 + std::chrono::milliseconds(40)), 25.0);
  // 10 ms: the average moves by one fifteenth of the difference.
  const double average = 40.0 * 0.9333333333333333 + 10.0 * 0.06666666666666667;
  // The average is 40 x 14/15 + 10 x 1/15 = 38 ms, so the rate is 1000 / 38, about 26.3. The lone
  // fast interval, 100 fps by itself, barely moves it.
  EXPECT_DOUBLE_EQ(fps.calculateFps(t0 + std::chrono::milliseconds(50)), 1000.0 / average);
  EXPECT_DOUBLE_EQ(fps.average(), average);
  // Microseconds count.
  fps.reset();
  EXPECT_EQ(fps.average(), 0.0);
  EXPECT_EQ(fps.calculateFps(t0), 0.0);
  // 33367 microseconds are 33.367 ms, or about 29.97 fps. Cut to whole milliseconds this would be
  // 33 ms and 30.3 fps.
  EXPECT_DOUBLE_EQ(fps.calculateFps(t0 + std::chrono::microseconds(33367)), 1000.0 / 33.367);
}

// Runs a real worker thread against scripted natives. A test usually prepares natives, starts the
// worker, lets frames through and waits for messages; TearDown then checks that each buffer and
// descriptor was given back.
class StreamWorkerTest : public ::testing::Test {
 protected:
  // The buffer count is a global shared by all tests, so a leftover from an earlier one must not
  // count against this one.
  void SetUp() override { kvtest::fakeOutstandingBuffers = 0; }
  void TearDown() override {
    // The harness goes first, so that the counts below are read after its worker is finished and
    // not while a frame may still be held.
    harness.reset();
    EXPECT_EQ(kvtest::fakeOutstandingBuffers.load(), 0) << "frame buffers not given back";
    EXPECT_EQ(natives->outstandingFds(), 0) << "DMA descriptors not given back";
    EXPECT_EQ(natives->doubleReleases.load(), 0);
  }
  // Creates the harness, and with it the worker, on first use. Natives must therefore be scripted
  // or replaced before the first call; a test that swaps natives also resets the harness, so that
  // the next call builds one on the new object.
  WorkerHarness& worker() {
    if (!harness) harness = std::make_unique<WorkerHarness>(natives);
    return *harness;
  }
  // After a message: waits until the worker has been between two frame calls, so the message
  // is handled before the next permitted frame.
  void settle() {
    // The count is taken after the message was sent, so a higher value means an idle return that
    // came later. Without this wait a permitted frame could overtake the message.
    const int seen = natives->idleReturns.load();
    ASSERT_TRUE(worker().waitFor([&] { return natives->idleReturns.load() > seen; }));
  }
  // Ending the thread and receiving its messages are separate steps: the final pump delivers what
  // the worker had sent before it ended.
  void stopAndWait() {
    worker().send(Type::stop);
    ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
    kvtest::pump(5);
  }

  kvtest::ThreadLogCapture log;
  std::shared_ptr<FakeNatives> natives = std::make_shared<FakeNatives>();
  std::unique_ptr<WorkerHarness> harness;
};

TEST_F(StreamWorkerTest, IdleWorkerTakesNoFrameAndAnswersStop) {
  worker();
  kvtest::pump(30);
  EXPECT_EQ(natives->frameCalls.load(), 0);
  // Kinds the manager sends back are ignored.
  worker().send(IsolateMessage::error(-1));
  worker().send(Type::capture);
  stopAndWait();
  // A stop request leads to two stopped messages, whereas a worker that ends by itself after an
  // exception sends one.
  EXPECT_EQ(worker().types(), (std::vector<Type>{Type::stopped, Type::stopped}));
  EXPECT_EQ(natives->frameCalls.load(), 0);
}

TEST_F(StreamWorkerTest, TextureModeUploadsEveryFrameAndReportsIt) {
  // With the gate on, frames come through only as permits are given, which lets a test look at the
  // state after each single frame.
  natives->gate();
  worker().start(startMap(1003, 11));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));

  const auto frames = worker().frames();
  // The comparison covers the whole map, so it also shows that an ordinary frame carries no
  // capture status. The rate is 0.0 because this is the first frame.
  EXPECT_EQ(frames[0].toMap(), (kv::json{{"dataSize", 64},
                                         {"width", 640},
                                         {"height", 480},
                                         {"format", 1},
                                         {"fps", 0.0},
                                         {"imageCaptured", false},
                                         {"isVideoRecording", false}}));
  // 10 ms per clock reading.
  EXPECT_DOUBLE_EQ(frames[1].fps, 100.0);
  EXPECT_EQ(natives->uploads.load(), 2);
  EXPECT_EQ(natives->lastUploadCameraId.load(), 1003);
  EXPECT_EQ(natives->lastHandleId.load(), 11);
  EXPECT_EQ(worker().count(Type::frameDataForSoftwareRendering), 0);
  EXPECT_TRUE(log.contains("Camera 1003 started (software rendering: false)"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, EndlessTimeoutsAreRetriedWithoutAnError) {
  // The fallback answers each call for which no step is scripted, here a timeout without end.
  natives->setFallback(Step::code(-1));
  worker().start(startMap());
  ASSERT_TRUE(worker().waitFor([&] { return natives->frameCalls.load() >= 5; }));
  EXPECT_TRUE(worker().errorCodes().empty());
  EXPECT_EQ(worker().count(Type::frameData), 0);
  // One fewer than the calls awaited, since the fifth may have been counted before its timeout is
  // logged.
  EXPECT_GE(log.count("Camera timeout, retrying..."), 4);
  stopAndWait();
}

TEST_F(StreamWorkerTest, FatalCodeIsReportedOnceByItsKindThenTheWorkerStops) {
  // The count returned by the native frame call, the code expected in the error message, and the
  // logged text. They differ for -7, which is not a known code and is reported as -999.
  struct Row {
    int count;
    int reported;
    const char* message;
  };
  for (const Row& row : {Row{-3, -3, "Camera encountered an internal error. Stopping stream."},
                         Row{-7, -999, "Unknown camera error. Stopping stream."},
                         Row{-4, -4, "Camera buffer corrupted. Stopping stream."}}) {
    // A fatal code ends the thread, so each row needs a new worker, and new natives so that the
    // frame count starts at 0.
    natives = std::make_shared<FakeNatives>();
    harness.reset();
    natives->script({Step::code(row.count)});
    worker().start(startMap());
    ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); })) << row.count;
    kvtest::pump(5);
    EXPECT_EQ(worker().errorCodes(), std::vector<int>{row.reported}) << row.count;
    EXPECT_EQ(worker().types().back(), Type::stopped);
    EXPECT_EQ(natives->frameCalls.load(), 1) << "no frame is taken after a fatal error";
    EXPECT_TRUE(log.contains(row.message));
    EXPECT_TRUE(log.contains("Frame processing failed, stopping streaming loop"));
  }
}

TEST_F(StreamWorkerTest, FramesWithoutBytesAreSkippedSilently) {
  // Two empty frames precede the real one. Had they been counted, the real frame would have an
  // interval behind it and a rate above 0.
  natives->script({Step::none(), Step::none(), Step::frame()});
  natives->setFallback(Step::none());
  worker().start(startMap());
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  EXPECT_EQ(worker().frames()[0].fps, 0.0) << "skipped frames do not count";
  EXPECT_TRUE(worker().errorCodes().empty());
  stopAndWait();
}

TEST_F(StreamWorkerTest, UnexpectedExceptionEndsTheLoopWithoutAnErrorCode) {
  natives->script({Step::raise()});
  worker().start(startMap());
  ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
  kvtest::pump(5);
  EXPECT_TRUE(worker().errorCodes().empty());
  // The list holds nothing but stopped: an exception is visible to the receiver as the end of the
  // stream, and its text goes to the log.
  EXPECT_EQ(worker().types(), std::vector<Type>{Type::stopped});
  EXPECT_TRUE(log.contains("Unexpected exception in frame processing: Exception: frame call failed"));
}

TEST_F(StreamWorkerTest, UploadErrorsAreLoggedAndTheStreamGoesOn) {
  natives->uploadThrows = true;
  worker().start(startMap());
  // Waiting for a third upload proves that the first two failures did not end the loop.
  ASSERT_TRUE(worker().waitFor([&] { return natives->uploads.load() >= 3; }));
  EXPECT_TRUE(worker().errorCodes().empty());
  EXPECT_TRUE(log.contains("Frame upload error: Exception: upload failed"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, SoftwareModeSendsOneCopyOfTheFrameInsteadOfUploading) {
  natives->software = true;
  natives->gate();
  worker().start(startMap(1004, 7, false, 2));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  // The pixels are sent before the frame report, so a receiver that reacts to frameData already
  // has the picture.
  ASSERT_EQ(worker().types(), (std::vector<Type>{Type::frameDataForSoftwareRendering, Type::frameData}));
  const auto frame = worker().softwareFrames()[0];
  EXPECT_EQ(frame.cameraId, 1004);
  EXPECT_EQ(frame.dataSize, 64);
  EXPECT_EQ(frame.format, 2);
  EXPECT_EQ(frame.width, 640);
  EXPECT_EQ(frame.height, 480);
  // Compares the bytes themselves: the message must own a copy, because the native buffer is given
  // back while the message may still be waiting.
  const auto expected = natives->frameContent();
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<qsizetype>(expected.size())),
            frame.frameDataTransferable);
  EXPECT_EQ(natives->uploads.load(), 0);
  EXPECT_TRUE(log.contains("Camera 1004 started (software rendering: true)"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, SlowUserInterfaceGetsOnlyTheLatestFrames) {
  natives->software = true;
  natives->gate();
  worker().start(startMap());
  // Frames arrive while the UI thread does not take messages.
  kvtest::pump(10);
  natives->permit(50);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Sleeps instead of pumping: the event loop of this thread does not run here, so the worker's
  // messages stay undelivered while it works through the 50 frames. The deadline keeps a stuck
  // worker from hanging the test.
  while (natives->frameCalls.load() < 51 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kvtest::pump(20);
  // Fifty frames leave one waiting message of each kind, because a newer frame replaces an
  // undelivered one. A queue would grow by a full picture per frame. The first frame alone would
  // have shown a rate of 0.
  EXPECT_EQ(worker().count(Type::frameDataForSoftwareRendering), 1);
  EXPECT_EQ(worker().count(Type::frameData), 1);
  // The newest frame won: its rate is that of the 50th frame.
  EXPECT_DOUBLE_EQ(worker().frames()[0].fps, 100.0);
  stopAndWait();
}

TEST_F(StreamWorkerTest, RecorderGetsFramesWhileRecordingAndStatusMinusTwoStopsFeeding) {
  natives->gate();
  // Sent before start on purpose: the recording request is remembered and applies from the first
  // frame.
  worker().send(Type::startVideoRecording);
  worker().start(startMap());
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  EXPECT_TRUE(worker().frames()[0].isVideoRecording);
  EXPECT_EQ(natives->recordedFrames.load(), 1);

  natives->recordStatus = -2;
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
  // The frame whose recorder call returned -2 already reports recording as off.
  EXPECT_FALSE(worker().frames()[1].isVideoRecording);
  EXPECT_TRUE(log.contains("Video recording error: Not recording (-2)"));
  EXPECT_TRUE(log.contains("🛑 Native plugin not recording, stopping frame sending"));

  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 3));
  // The count of 2 is the first frame plus the one answered with -2; the third frame was not
  // offered.
  EXPECT_EQ(natives->recordedFrames.load(), 2) << "no frame goes to the recorder after -2";
  EXPECT_EQ(natives->uploads.load(), 3) << "the preview goes on";

  // Recording needs a new start message after -2. With -3 the error is logged but the flag stays
  // set, so feeding would go on until the stop message.
  natives->recordStatus = -3;
  worker().send(Type::startVideoRecording);
  settle();
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 4));
  EXPECT_TRUE(log.contains("Video recording error: General error (-3)"));
  EXPECT_TRUE(worker().frames()[3].isVideoRecording) << "other statuses keep the recording flag";
  worker().send(Type::stopVideoRecording);
  settle();
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 5));
  EXPECT_FALSE(worker().frames()[4].isVideoRecording);
  // Frames one, two and four went to the recorder; three came after -2 and five after the stop.
  EXPECT_EQ(natives->recordedFrames.load(), 3);
  EXPECT_TRUE(log.contains("🛑 Received stopVideoRecording message"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, CaptureRepliesCarryTheCaptureStatus) {
  // Status returned by the native capture, whether the call throws instead, and the two reply
  // fields expected. Status 5 is passed on unchanged, while an exception becomes -99 with its text
  // in captureError.
  struct Row {
    int status;
    bool throws;
    bool captured;
    int result;
  };
  for (const Row& row : {Row{0, false, true, 0}, Row{5, false, false, 5}, Row{0, true, false, -99}}) {
    natives = std::make_shared<FakeNatives>();
    harness.reset();
    natives->gate();
    natives->captureStatus = row.status;
    natives->captureThrows = row.throws;
    worker().start(startMap());
    natives->permit();
    ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
    // The capture takes a frame of its own: it is handled at the next permit and answered by a
    // frameData message, the second one here. Settling first keeps an ordinary frame from using
    // that permit.
    worker().send(Type::capture);
    settle();
    natives->permit();
    ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
    const auto reply = worker().frames()[1];
    EXPECT_EQ(reply.imageCaptured, row.captured);
    EXPECT_EQ(reply.captureResult, row.result);
    EXPECT_FALSE(reply.isVideoRecording);
    EXPECT_EQ(reply.dataSize, 64);
    EXPECT_EQ(reply.captureError.has_value(), row.throws);
    if (row.throws) {
      EXPECT_EQ(reply.captureError.value_or(""), "Exception: capture library missing");
    }
    EXPECT_EQ(natives->captures.load(), 1);
    EXPECT_TRUE(worker().errorCodes().empty());
  }
}

TEST_F(StreamWorkerTest, CaptureWithoutAFrameIsAFailedCaptureAndTheStreamGoesOn) {
  natives->gate();
  worker().start(startMap());
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  worker().send(Type::capture);
  settle();
  // The capture's frame call times out.
  natives->script({Step::code(-1)});
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
  const auto reply = worker().frames()[1];
  EXPECT_FALSE(reply.imageCaptured);
  // Here -2 is a capture result meaning that no frame was there to save. It is not sent as a
  // camera error, and the native capture is not called.
  EXPECT_EQ(reply.captureResult, -2);
  EXPECT_DOUBLE_EQ(reply.fps, 0.0);
  EXPECT_TRUE(worker().errorCodes().empty());
  EXPECT_EQ(natives->captures.load(), 0);
  // Frames go on.
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 3));
  // The capture result belongs to the one reply; the next ordinary frame has none.
  EXPECT_FALSE(worker().frames()[2].captureResult.has_value());
  stopAndWait();
}

TEST_F(StreamWorkerTest, CaptureThatMeetsAFatalErrorReportsItAndEndsTheWorker) {
  natives->gate();
  worker().start(startMap());
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  worker().send(Type::capture);
  settle();
  natives->script({Step::code(-4)});
  natives->permit();
  ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
  kvtest::pump(5);
  // The receiver learns of both: the failed capture through a reply with -2, and the broken stream
  // through error -4. A timeout in the same place would have let the worker go on.
  EXPECT_EQ(worker().errorCodes(), std::vector<int>{-4});
  EXPECT_EQ(worker().frames().back().captureResult, -2);
  EXPECT_EQ(worker().types().back(), Type::stopped);
}

TEST_F(StreamWorkerTest, CaptureBeforeStartIsIgnored) {
  worker().send(Type::capture);
  kvtest::pump(20);
  // Without a configuration there is no camera to take a frame from, and no failure reply is sent
  // either, so a caller must not wait for one.
  EXPECT_TRUE(worker().messages().empty());
  EXPECT_EQ(natives->frameCalls.load(), 0);
  stopAndWait();
}

TEST_F(StreamWorkerTest, MipiCameraStreamsByDmaExceptWhileRecording) {
  natives->gate();
  worker().start(startMap(1000, 7, true));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  // A size of -1 marks a frame that went by DMA descriptor and has no bytes to count.
  EXPECT_EQ(worker().frames()[0].dataSize, -1);
  EXPECT_EQ(natives->dmaUploads.load(), 1);
  EXPECT_TRUE(log.contains("DMA buffer test successful"));
  EXPECT_TRUE(log.contains("Released test DMA buffer fd: 100"));

  worker().send(Type::startVideoRecording);
  // Recording needs bytes, so the worker leaves the DMA path while it lasts and returns to it
  // after the stop message. The choice is made per frame and needs no restart.
  settle();
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
  EXPECT_EQ(worker().frames()[1].dataSize, 64);
  EXPECT_EQ(natives->recordedFrames.load(), 1) << "the recorder gets bytes";

  worker().send(Type::stopVideoRecording);
  settle();
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 3));
  EXPECT_EQ(worker().frames()[2].dataSize, -1);
  EXPECT_EQ(natives->dmaUploads.load(), 2);
  EXPECT_EQ(natives->releasedFds(), 3) << "test descriptor and two frames";
  stopAndWait();
}

TEST_F(StreamWorkerTest, FailedDmaTestKeepsTheRegularPath) {
  // Each pair is the status of a DMA call and whether a descriptor comes with it. The first pair
  // answers the test made at start, before any frame is taken.
  natives->scriptDma({{-5, false}});
  natives->gate();
  worker().start(startMap(1000, 7, true));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  EXPECT_EQ(worker().frames()[0].dataSize, 64);
  EXPECT_TRUE(log.contains("DMA buffer test failed (result: -5)"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, RaspberryPiOnEmbeddedLinuxTakesTheRegularPath) {
  natives->elinux = true;
  natives->raspberryPi = true;
  natives->gate();
  worker().start(startMap(1000, 7, true));
  natives->permit(2);
  ASSERT_TRUE(worker().waitFor([&] { return natives->uploads.load() == 2; }));
  // Waits for one report although two frames were uploaded: an undelivered report may be replaced
  // by the newer one, so two are not certain to arrive.
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  EXPECT_EQ(natives->dmaCalls.load(), 1) << "the DMA test still runs";
  EXPECT_EQ(worker().frames()[0].dataSize, 64);
  EXPECT_EQ(natives->dmaUploads.load(), 0);
  EXPECT_GE(natives->raspberryChecks.load(), 2) << "checked before every frame";
  stopAndWait();
}

TEST_F(StreamWorkerTest, DmaDescriptorIsReleasedOnceWhenTheUploadThrows) {
  natives->uploadThrows = true;
  natives->gate();
  worker().start(startMap(1000, 7, true));
  natives->permit(3);
  // Four is the descriptor of the start test plus one for each of the three frames. TearDown also
  // checks that none was released twice on the exception path.
  ASSERT_TRUE(worker().waitFor([&] { return natives->releasedFds() == 4; }));
  EXPECT_EQ(natives->dmaUploads.load(), 3);
  EXPECT_TRUE(worker().errorCodes().empty());
  EXPECT_TRUE(log.contains("Frame upload error: Exception: DMA upload failed"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, DmaSoftwareModeSendsConvertedRgba) {
  natives->software = true;
  natives->gate();
  worker().start(startMap(1002, 7, true, 3, 64, 32));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  ASSERT_EQ(worker().types(), (std::vector<Type>{Type::frameDataForSoftwareRendering, Type::frameData}));
  const auto rgba = worker().softwareFrames()[0];
  // The camera delivers format 3, but the message says 10, since the converted picture is what is
  // sent. Its size is 64 x 32 x 4 = 8192 bytes.
  EXPECT_EQ(rgba.format, 10);
  EXPECT_EQ(rgba.dataSize, 64 * 32 * 4);
  EXPECT_EQ(rgba.frameDataTransferable.size(), 64 * 32 * 4);
  EXPECT_EQ(rgba.cameraId, 1002);
  EXPECT_EQ(worker().frames()[0].dataSize, -1);
  EXPECT_EQ(natives->dmaUploads.load(), 0);

  // A failed conversion costs the picture of that frame alone: the frame report still arrives and
  // the count of pictures stays at 1.
  natives->convertFails = true;
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
  EXPECT_EQ(worker().count(Type::frameDataForSoftwareRendering), 1);
  EXPECT_TRUE(log.contains("pxpconverter DMA conversion failed for camera 1002"));
  stopAndWait();
}

TEST_F(StreamWorkerTest, DmaStatusesMinusOneRetriesAnythingElseEndsTheWorker) {
  natives->gate();
  // The first entry serves the start test, which needs no permit. The two permits cover the two
  // retries, and the fourth call is counted while its own permit is still to come.
  natives->scriptDma({{0, true}, {-1, false}, {-1, false}, {0, false}});
  worker().start(startMap(1000, 7, true));
  natives->permit(2);
  ASSERT_TRUE(worker().waitFor([&] { return natives->dmaCalls.load() >= 4; }));
  EXPECT_TRUE(worker().errorCodes().empty());
  EXPECT_EQ(worker().count(Type::frameData), 0);
  // Status 0 without a descriptor.
  natives->permit();
  ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
  kvtest::pump(5);
  // DMA statuses are reported as they are: 0 here and -6 below, where the byte path would turn an
  // unknown number into -999.
  EXPECT_EQ(worker().errorCodes(), std::vector<int>{0});

  natives = std::make_shared<FakeNatives>();
  harness.reset();
  natives->scriptDma({{0, true}, {-6, false}});
  worker().start(startMap(1000, 7, true));
  ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
  kvtest::pump(5);
  EXPECT_EQ(worker().errorCodes(), std::vector<int>{-6});
  EXPECT_EQ(worker().types().back(), Type::stopped);
}

TEST_F(StreamWorkerTest, SecondStartReplacesTheConfigurationAndKeepsRecording) {
  natives->gate();
  worker().send(Type::startVideoRecording);
  worker().start(startMap(1000, 7));
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 1));
  // Handle, format and size change while the worker runs; the recording request from before the
  // first start has to outlast this.
  worker().start(startMap(1000, 8, false, 1, 320, 240));
  settle();
  natives->permit();
  ASSERT_TRUE(worker().waitForCount(Type::frameData, 2));
  const auto frame = worker().frames()[1];
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.fps, 0.0) << "the rate starts again";
  EXPECT_TRUE(frame.isVideoRecording);
  EXPECT_EQ(natives->lastHandleId.load(), 8);
  stopAndWait();
}

TEST_F(StreamWorkerTest, ClosedPortEndsABlockedWorkerWithoutFurtherMessages) {
  // Holds the worker inside the native frame call, the one place where it cannot see that the
  // ports are being closed.
  natives->script({Step::block()});
  worker().start(startMap());
  ASSERT_TRUE(worker().waitFor([&] { return natives->blocked.load(); }));
  worker().closePorts();
  natives->unblock();
  ASSERT_TRUE(worker().waitFor([&] { return worker().threadEnded(); }));
  kvtest::pump(5);
  // Not even stopped is delivered once the ports are closed, so whoever closes them has to watch
  // the thread itself.
  EXPECT_TRUE(worker().messages().empty());
  EXPECT_EQ(natives->frameCalls.load(), 1);
}

TEST(RaspberryPiTest, CompatibleFileNamesTheBoard) {
  const std::string path = testing::TempDir() + "kv_compatible";
  {
    std::ofstream out(path, std::ios::binary);
    // The file holds entries separated by a zero byte, hence the separate character: inside one
    // literal, it would end the text. The match must work with more data after that byte.
    out << "RaspberryPi,5-model-b" << '\0' << "brcm,bcm2712";
  }
  EXPECT_TRUE(kv::compatibleFileNamesRaspberryPi(path));
  {
    std::ofstream out(path, std::ios::binary);
    out << "nxp,imx8mp-evk";
  }
  EXPECT_FALSE(kv::compatibleFileNamesRaspberryPi(path));
  std::remove(path.c_str());
  // The file has just been removed: one that cannot be read counts as another board and raises no
  // error.
  EXPECT_FALSE(kv::compatibleFileNamesRaspberryPi(path));
}

}  // namespace
