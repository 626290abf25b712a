/*
 * Runs the start, stop and status use cases over the real repository and remote data source, with
 * a fake handler answering on the recorder's channel. Start and stop ask isRecording first, and
 * its reply decides whether the real command is sent at all. Tests set the replies, run a use case
 * to its end, then compare the result and often count the calls that reached the handler. The
 * counts separate a refusal made locally from one that came back from the recorder.
 */
#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "core/platform/channel/method_channel.h"
#include "features/capture_tools/data/datasources/video_recording_remote_data_source.h"
#include "features/capture_tools/data/repositories/video_recording_repository_impl.h"
#include "features/capture_tools/domain/usecases/video_recording_usecases.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"

namespace {

using kvtest::FakeChannelHandler;

// The members are initialised in the order they are declared, so the repository and the streaming
// service must stay above the use cases that take them.
class VideoRecordingDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    channel = FakeChannelHandler::install("video_record");
    // The defaults describe an idle recorder that accepts commands, with code 0 as success. A test
    // then replaces just the reply it is about.
    channel->on("isRecording", FakeChannelHandler::value(false));
    channel->on("startRecording", FakeChannelHandler::value(0));
    channel->on("stopRecording", FakeChannelHandler::value(0));
    // Start refuses a camera whose device is not in this set.
    streaming->streaming.insert("/dev/video0");
  }
  // The registry is one instance for the whole process, so a handler left in it would still answer
  // after this test.
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("video_record"); }

  std::shared_ptr<FakeChannelHandler> channel;
  std::shared_ptr<kvtest::FakeStreamingService> streaming = std::make_shared<kvtest::FakeStreamingService>();
  std::shared_ptr<kv::VideoRecordingRepositoryImpl> repository =
      std::make_shared<kv::VideoRecordingRepositoryImpl>(std::make_shared<kv::VideoRecordingRemoteDataSource>());
  kv::StartVideoRecordingUseCase start{repository, streaming};
  kv::StopVideoRecordingUseCase stop{repository};
  kv::GetVideoRecordingStatusUseCase status{repository};
};

TEST_F(VideoRecordingDataTest, StartOpensTheRecordingWithTheSelectedFormat) {
  auto result = kvtest::run(start.call(kvtest::testCamera("/dev/video0", 1280, 720, 25), "/media/v.avi"));
  ASSERT_TRUE(result.isRight()) << result.leftValue().message();
  ASSERT_EQ(channel->countOf("startRecording"), 1);
  // The size and rate come from the camera's selected format, not from the caller of start.
  // Comparing the dumped text fixes the argument names and their order as well as the values.
  EXPECT_EQ(channel->callsOf("startRecording")[0].arguments.dump(),
            R"({"outputPath":"/media/v.avi","width":1280,"height":720,"fps":25})");
}

TEST_F(VideoRecordingDataTest, RecorderCodesBecomeServerFailuresNamedByTheirMember) {
  struct Row {
    kv::json reply;
    const char* text;
  };
  // The last code and the null have no name of their own: -7 reads like -3, and a null reply reads
  // like -1.
  const Row rows[] = {{-1, "alreadyRecording"},     {-2, "notRecording"},         {-3, "generalError"},
                      {-4, "invalidArguments"},     {-5, "initializationFailed"}, {-7, "generalError"},
                      {nullptr, "alreadyRecording"}};
  for (const Row& row : rows) {
    channel->on("startRecording", FakeChannelHandler::value(row.reply));
    auto started = kvtest::run(start.call(kvtest::testCamera(), "/media/v.avi"));
    ASSERT_TRUE(started.isLeft()) << row.text;
    EXPECT_EQ(started.leftValue(), kv::ServerFailure(std::string("Failed to start video recording: ") + row.text));

    // Stop passes its own check only while the recorder reports a recording, and start only while
    // it reports none. The reply is therefore switched for the stop and put back at the end of the
    // round. For -5 the two texts are "Failed to start video recording: initializationFailed" and
    // "Failed to stop video recording: initializationFailed".
    channel->on("isRecording", FakeChannelHandler::value(true));
    channel->on("stopRecording", FakeChannelHandler::value(row.reply));
    auto stopped = kvtest::run(stop.call());
    ASSERT_TRUE(stopped.isLeft()) << row.text;
    EXPECT_EQ(stopped.leftValue(), kv::ServerFailure(std::string("Failed to stop video recording: ") + row.text));
    channel->on("isRecording", FakeChannelHandler::value(false));
  }
}

TEST_F(VideoRecordingDataTest, ChannelErrorsBecomeServerFailuresWithTheirText) {
  channel->on("isRecording", FakeChannelHandler::error("BROKEN", "recorder gone"));
  auto checked = kvtest::run(status.call());
  ASSERT_TRUE(checked.isLeft());
  EXPECT_EQ(checked.leftValue().kind(), kv::Failure::Kind::serverFailure);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The text after the prefix is left open here.
  EXPECT_EQ(checked.leftValue().message().rfind("Failed to check recording status: ", 0), 0u);
  // A failed status check is handed on unchanged by start and stop.
  EXPECT_EQ(kvtest::run(start.call(kvtest::testCamera(), "/v.avi")).leftValue(), checked.leftValue());
  EXPECT_EQ(kvtest::run(stop.call()).leftValue(), checked.leftValue());

  // The status check has to succeed again, or start would hand on that failure and never send its
  // own command.
  channel->on("isRecording", FakeChannelHandler::value(false));
  channel->on("startRecording", FakeChannelHandler::error("BROKEN", "disk full"));
  auto started = kvtest::run(start.call(kvtest::testCamera(), "/v.avi"));
  ASSERT_TRUE(started.isLeft());
  EXPECT_EQ(started.leftValue().message().rfind("Failed to start video recording: ", 0), 0u);
  EXPECT_NE(started.leftValue().message().find("disk full"), std::string::npos) << started.leftValue().message();
}

TEST_F(VideoRecordingDataTest, StartRefusesBeforeAskingThePlugin) {
  // Takes the fields of a usable camera, applies one change and builds a new camera, so each row
  // below has a single reason to be refused.
  auto camera = [](auto change) {
    kv::CameraFields fields = kvtest::testCamera().fields();
    change(fields);
    return kv::CameraEntity(fields);
  };
  struct Row {
    kv::CameraEntity camera;
    const char* text;
  };
  // The rows cover a camera that is not initialised, a device outside the streaming set, a missing
  // or unusable format index, and a format with a zero width or rate. A width of 0 with a height
  // of 480 is reported as "0x480".
  const Row rows[] = {
      {camera([](kv::CameraFields& f) { f.isInitialized = false; }), "Camera /dev/video0 is not ready for recording"},
      {camera([](kv::CameraFields& f) { f.devicePath = "/dev/video9"; }), "Camera /dev/video9 is not streaming"},
      {camera([](kv::CameraFields& f) { f.selectedFormatIndex.reset(); }),
       "No valid camera format selected for recording"},
      {camera([](kv::CameraFields& f) { f.selectedFormatIndex = 1; }), "No valid camera format selected for recording"},
      {camera([](kv::CameraFields& f) { f.formatList[0] = kv::CameraFormatEntity(0, 0, 480, 30, {}); }),
       "Invalid video dimensions: 0x480"},
      {camera([](kv::CameraFields& f) { f.formatList[0] = kv::CameraFormatEntity(0, 640, 480, 0, {}); }),
       "Invalid video framerate: 0"},
  };
  for (const Row& row : rows) {
    auto result = kvtest::run(start.call(row.camera, "/v.avi"));
    ASSERT_TRUE(result.isLeft()) << row.text;
    EXPECT_EQ(result.leftValue(), kv::CameraFailure(row.text));
  }
  // None of the rows got as far as the status question, so the camera and format checks come
  // before any channel traffic.
  EXPECT_EQ(channel->countOf("isRecording"), 0);

  // With a usable camera start does ask, and a recording already running stops it before
  // startRecording is sent.
  channel->on("isRecording", FakeChannelHandler::value(true));
  auto busy = kvtest::run(start.call(kvtest::testCamera(), "/v.avi"));
  EXPECT_EQ(busy.leftValue(), kv::CameraFailure("Video recording is already in progress"));
  EXPECT_EQ(channel->countOf("startRecording"), 0);
}

TEST_F(VideoRecordingDataTest, StopWithoutRecordingIsRefusedWithoutTheStopCall) {
  auto result = kvtest::run(stop.call());
  ASSERT_TRUE(result.isLeft());
  EXPECT_EQ(result.leftValue(), kv::CameraFailure("No video recording is currently in progress"));
  EXPECT_EQ(channel->countOf("stopRecording"), 0);
  // Only the status reply changes here, and with it the stop command goes out once.
  channel->on("isRecording", FakeChannelHandler::value(true));
  EXPECT_TRUE(kvtest::run(stop.call()).isRight());
  EXPECT_EQ(channel->countOf("stopRecording"), 1);
}

TEST_F(VideoRecordingDataTest, StopHandsOnTheFrameCountsOfTheRecording) {
  channel->on("isRecording", FakeChannelHandler::value(true));
  // The recorder may answer stop with an object that carries the code and the frame counts, or
  // with the bare code. The counts map in the order received, dropped: 231 and 120.
  channel->on("stopRecording",
              FakeChannelHandler::value(kv::json::parse(R"({"code":0,"framesReceived":231,"framesDropped":120})")));
  auto stopped = kvtest::run(stop.call());
  ASSERT_TRUE(stopped.isRight()) << stopped.leftValue().message();
  EXPECT_EQ(stopped.rightValue(), (kv::RecordingFrameCounts{231, 120}));
  // A recorder that answers with the code alone tells no counts.
  channel->on("stopRecording", FakeChannelHandler::value(0));
  stopped = kvtest::run(stop.call());
  ASSERT_TRUE(stopped.isRight());
  EXPECT_FALSE(stopped.rightValue().has_value());
  // The code decides first. With -3 the stop is a failure, and the counts sent along do not turn
  // it into a result.
  channel->on("stopRecording",
              FakeChannelHandler::value(kv::json::parse(R"({"code":-3,"framesReceived":9,"framesDropped":1})")));
  stopped = kvtest::run(stop.call());
  ASSERT_TRUE(stopped.isLeft());
  EXPECT_EQ(stopped.leftValue(), kv::ServerFailure("Failed to stop video recording: generalError"));
}

// Calls the repository directly, past the checks of the start use case. Its text for a bad rate is
// "Invalid framerate", where the use case says "Invalid video framerate", so the message tells
// which of the two refused.
TEST_F(VideoRecordingDataTest, RepositoryChecksItsArgumentsInOrder) {
  struct Row {
    std::string path;
    int width, height, fps;
    const char* text;
  };
  // In the first row everything is wrong and the path is reported, so the path is checked first.
  // The other rows have one bad value each, and a height of -1 shows up as "640x-1".
  const Row rows[] = {{"", 0, 0, 0, "Output path cannot be empty"},
                      {"/v.avi", 0, 480, 30, "Invalid video dimensions: 0x480"},
                      {"/v.avi", 640, -1, 30, "Invalid video dimensions: 640x-1"},
                      {"/v.avi", 640, 480, 0, "Invalid framerate: 0"}};
  for (const Row& row : rows) {
    auto result = kvtest::run(repository->startRecording(row.path, row.width, row.height, row.fps));
    ASSERT_TRUE(result.isLeft()) << row.text;
    EXPECT_EQ(result.leftValue(), kv::CameraFailure(row.text));
  }
  EXPECT_EQ(channel->countOf("startRecording"), 0);
}

}  // namespace
