/*
 * Covers recording over two routes. Start, stop and the isRecording query are coroutines that go
 * through a replaceable platform object, which by default talks to the "video_record" method
 * channel and turns replies into VideoRecordError values. Frames and the encoding preference are
 * static calls into the native library, and their integer statuses come back as they are. Channel
 * tests script replies on a fake handler, library tests read back recorded calls, and the last
 * test scripts neither.
 */
#include "video_record/video_record.h"

#include <gtest/gtest.h>

#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "video_output/test_media_library.h"
#include "video_record/method_channel_video_record.h"
#include "video_record/video_record_error.h"

namespace {

using kv::json;
using kv::VideoRecordError;
using kvtest::FakeChannelHandler;
using kvtest::TestMediaLibrary;

TEST(VideoRecordErrorTest, MembersCarryCodeMessageAndTextForm) {
  struct Row {
    VideoRecordError error;
    int code;
    const char* message;
    const char* text;
  };
  const Row rows[] = {
      {VideoRecordError::success, 0, "Success", "VideoRecordError.success"},
      {VideoRecordError::alreadyRecording, -1, "Already recording", "VideoRecordError.alreadyRecording"},
      {VideoRecordError::notRecording, -2, "Not recording", "VideoRecordError.notRecording"},
      {VideoRecordError::generalError, -3, "General error", "VideoRecordError.generalError"},
      {VideoRecordError::invalidArguments, -4, "Invalid arguments", "VideoRecordError.invalidArguments"},
      {VideoRecordError::initializationFailed, -5, "Initialization failed", "VideoRecordError.initializationFailed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.error.code(), row.code);
    EXPECT_EQ(row.error.message(), row.message);
    EXPECT_EQ(row.error.toString(), row.text);
    // Each known code maps back to its own member, so code and member convert both ways.
    EXPECT_EQ(VideoRecordError::fromCode(row.code), row.error);
  }
  // Codes outside 0 to -5 fold into generalError, so the original number is lost: -6 becomes an
  // error whose code() is -3.
  for (int other : {-7, -6, 1, 42}) EXPECT_EQ(VideoRecordError::fromCode(other), VideoRecordError::generalError);
}

class VideoRecordChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { channel = FakeChannelHandler::install("video_record"); }
  void TearDown() override { kv::ChannelRegistry::instance().removeHandler("video_record"); }
  std::shared_ptr<FakeChannelHandler> channel;
  // Built with the fixture object, before SetUp installs the handler, so the client must not need
  // the handler at construction.
  kv::VideoRecord recorder;
};

TEST_F(VideoRecordChannelTest, StartSendsPathSizeAndRateInOrder) {
  channel->on("startRecording", FakeChannelHandler::value(0));
  EXPECT_EQ(kvtest::run(recorder.startRecording("/media/video_1.avi", 1920, 1080, 30)), VideoRecordError::success);
  ASSERT_EQ(channel->countOf("startRecording"), 1);
  // The text comparison fixes the key order too, not just the four values.
  EXPECT_EQ(channel->calls()[0].arguments.dump(),
            R"({"outputPath":"/media/video_1.avi","width":1920,"height":1080,"fps":30})");
}

TEST_F(VideoRecordChannelTest, StartAndStopRepliesMapToErrors) {
  struct Row {
    json reply;
    VideoRecordError expected;
  };
  // Start and stop share one mapping, so every row is sent to both. A null reply therefore gives
  // alreadyRecording even for stop, and the unknown code -7 gives generalError.
  const Row rows[] = {
      {0, VideoRecordError::success},
      {-1, VideoRecordError::alreadyRecording},
      {-2, VideoRecordError::notRecording},
      {-3, VideoRecordError::generalError},
      {-4, VideoRecordError::invalidArguments},
      {-5, VideoRecordError::initializationFailed},
      {-7, VideoRecordError::generalError},
      {nullptr, VideoRecordError::alreadyRecording},  // missing reply counts as -1
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply.dump());
    // Scripting a method again replaces its earlier reply, which lets one handler serve all the
    // rows.
    channel->on("startRecording", FakeChannelHandler::value(row.reply));
    channel->on("stopRecording", FakeChannelHandler::value(row.reply));
    EXPECT_EQ(kvtest::run(recorder.startRecording("/v.avi", 640, 480, 30)), row.expected);
    const kv::VideoRecordStopResult stopped = kvtest::run(recorder.stopRecording());
    EXPECT_EQ(stopped.error, row.expected);
    // A bare integer reply carries only the status, so the frame counts stay empty instead of
    // turning into zeros.
    EXPECT_FALSE(stopped.frames.has_value());
  }
  // Stop sends null as its arguments, not an empty map.
  EXPECT_TRUE(channel->callsOf("stopRecording")[0].arguments.is_null());
}

TEST_F(VideoRecordChannelTest, StopReplyMapGivesTheCodeAndTheRecordingsFrameCounts) {
  struct Row {
    const char* reply;
    VideoRecordError expected;
    std::optional<kv::VideoRecordFrameCounts> frames;
  };
  // The counts are kept or dropped as a pair. Both must be integers, and dropped may not exceed
  // received: 120 of 231 is kept, 9 of 5 is not. The status does not matter here, as code -3 with
  // 10 and 2 still delivers its counts.
  const Row rows[] = {
      {R"({"code":0,"framesReceived":231,"framesDropped":120})", VideoRecordError::success,
       kv::VideoRecordFrameCounts{231, 120}},
      {R"({"code":0,"framesReceived":600,"framesDropped":0})", VideoRecordError::success,
       kv::VideoRecordFrameCounts{600, 0}},
      {R"({"code":-3,"framesReceived":10,"framesDropped":2})", VideoRecordError::generalError,
       kv::VideoRecordFrameCounts{10, 2}},
      {R"({"code":-2})", VideoRecordError::notRecording, std::nullopt},
      // Counts that cannot be are left out; the code still counts.
      {R"({"code":0,"framesReceived":5,"framesDropped":9})", VideoRecordError::success, std::nullopt},
      {R"({"code":0,"framesReceived":-1,"framesDropped":0})", VideoRecordError::success, std::nullopt},
      {R"({"code":0,"framesReceived":"many","framesDropped":0})", VideoRecordError::success, std::nullopt},
      {R"({"code":0,"framesReceived":5})", VideoRecordError::success, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    channel->on("stopRecording", FakeChannelHandler::value(json::parse(row.reply)));
    const kv::VideoRecordStopResult stopped = kvtest::run(recorder.stopRecording());
    EXPECT_EQ(stopped.error, row.expected);
    // Comparing optionals covers both cases: an empty one equals only another empty one, and
    // filled ones must match in both counts.
    EXPECT_EQ(stopped.frames, row.frames);
  }
  // A map must hold an integer code. Leaving it out raises an exception and does not fall back to
  // -1 the way a null reply does, and the string "0" is not converted.
  for (const char* reply : {R"({"framesReceived":5,"framesDropped":1})", R"({"code":"0"})"}) {
    SCOPED_TRACE(reply);
    channel->on("stopRecording", FakeChannelHandler::value(json::parse(reply)));
    EXPECT_THROW(kvtest::run(recorder.stopRecording()), kv::Exception);
  }
}

TEST_F(VideoRecordChannelTest, IsRecordingIsTheBooleanReplyAndFalseWhenMissing) {
  // Replies given with once are used up in order, one for each call, so the three queries below
  // see true, false and null in turn.
  channel->once("isRecording", FakeChannelHandler::value(true));
  channel->once("isRecording", FakeChannelHandler::value(false));
  channel->once("isRecording", FakeChannelHandler::null());
  EXPECT_TRUE(kvtest::run(recorder.isRecording()));
  EXPECT_FALSE(kvtest::run(recorder.isRecording()));
  EXPECT_FALSE(kvtest::run(recorder.isRecording()));
}

TEST_F(VideoRecordChannelTest, ChannelErrorsReachTheCaller) {
  channel->on("startRecording", FakeChannelHandler::error("REC", "disk full"));
  channel->on("isRecording", FakeChannelHandler::error("REC", "busy"));
  try {
    kvtest::run(recorder.startRecording("/v.avi", 640, 480, 30));
    FAIL() << "no exception";
  } catch (const kv::PlatformException& e) {
    // The text carries the code and the message, then null for the two parts this error leaves
    // unset.
    EXPECT_STREQ(e.what(), "PlatformException(REC, disk full, null, null)");
  }
  EXPECT_THROW(kvtest::run(recorder.isRecording()), kv::PlatformException);
  EXPECT_THROW(kvtest::run(recorder.stopRecording()), kv::MissingPluginException);  // not implemented
  // Scripted only now, because the check above depends on stopRecording having no reply yet.
  channel->on("stopRecording", FakeChannelHandler::value("stopped"));
  EXPECT_THROW(kvtest::run(recorder.stopRecording()), kv::Exception);  // not an integer
}

TEST_F(VideoRecordChannelTest, ReplacedPlatformServesTheClient) {
  // Answers without touching the channel, using results the fake handler was never told to give,
  // so a match can only come from this object.
  class StubPlatform : public kv::VideoRecordPlatform {
   public:
    QCoro::Task<VideoRecordError> startRecording(std::string, int, int, int) override {
      co_return VideoRecordError::invalidArguments;
    }
    QCoro::Task<kv::VideoRecordStopResult> stopRecording() override {
      co_return kv::VideoRecordStopResult{VideoRecordError::notRecording, kv::VideoRecordFrameCounts{3, 1}};
    }
    QCoro::Task<bool> isRecording() override { co_return true; }
  };
  // The recorder already exists at this point, so the checks below also show that the client looks
  // up the current platform at call time and keeps no earlier one.
  kv::VideoRecordPlatform::setInstance(std::make_shared<StubPlatform>());
  EXPECT_EQ(kvtest::run(recorder.startRecording("/v.avi", 1, 1, 1)), VideoRecordError::invalidArguments);
  const kv::VideoRecordStopResult stopped = kvtest::run(recorder.stopRecording());
  EXPECT_EQ(stopped.error, VideoRecordError::notRecording);
  EXPECT_EQ(stopped.frames, (kv::VideoRecordFrameCounts{3, 1}));
  EXPECT_TRUE(kvtest::run(recorder.isRecording()));
  // Setting null brings back the method channel implementation. It also keeps the stub from
  // staying in place for later tests, since the instance is shared.
  kv::VideoRecordPlatform::setInstance(nullptr);
  EXPECT_NE(dynamic_cast<kv::MethodChannelVideoRecord*>(kv::VideoRecordPlatform::instance().get()), nullptr);
  // The handler was installed all along, so an empty call list proves that the stub took every
  // request.
  EXPECT_TRUE(channel->calls().empty());
}

class VideoRecordLibraryTest : public kvtest::TestMediaLibraryFixture {};

TEST_F(VideoRecordLibraryTest, FramesAndEncodingGoToTheLibraryWithStatusesUnchanged) {
  // 1920 * 1080 * 3 / 2 = 3110400 bytes, all 0x22, so the first recorded slot can be checked
  // against the buffer's content.
  std::vector<std::uint8_t> frame(1920 * 1080 * 3 / 2, 0x22);
  EXPECT_EQ(kv::VideoRecord::addFrameToRecording(frame.data(), static_cast<int>(frame.size()), 1920, 1080, 3), 0);
  auto call = TestMediaLibrary::lastCall("addVideoFrameBuffer");
  EXPECT_EQ(std::vector<std::int64_t>(call.arguments.begin(), call.arguments.begin() + 5),
            (std::vector<std::int64_t>{0x22, 1920 * 1080 * 3 / 2, 1920, 1080, 3}));
  // A negative status comes back as a plain integer; it is neither thrown nor turned into a
  // VideoRecordError.
  TestMediaLibrary::setResult("addVideoFrameBuffer", -2);
  EXPECT_EQ(kv::VideoRecord::addFrameToRecording(frame.data(), 16, 4, 4, 3), -2);

  EXPECT_EQ(kv::VideoRecord::setVideoEncodingPreference(1), 0);
  EXPECT_EQ(TestMediaLibrary::lastCall("setVideoEncodingPreference").arguments[0], 1);
}

TEST_F(VideoRecordLibraryTest, MissingLibraryRaisesWithTheSymbolNamed) {
  kv::VideoRecord::library().set("libno_such_video_record.so");
  // One byte is enough, because the symbol lookup fails before any native code could read the
  // buffer.
  std::uint8_t byte = 0;
  try {
    kv::VideoRecord::addFrameToRecording(&byte, 1, 1, 1, 1);
    FAIL() << "no exception";
  } catch (const kv::Exception& e) {
    // rfind with position 0 matches only at the start of the text, so whatever detail follows the
    // symbol name is free to vary.
    EXPECT_EQ(std::string(e.what()).rfind("Exception: Failed to look up symbol 'addVideoFrameBuffer'", 0), 0u)
        << e.what();
  }
  EXPECT_THROW(kv::VideoRecord::setVideoEncodingPreference(0), kv::Exception);
}

TEST(VideoRecordStandInTest, FramesWithoutARecordingAreRefusedAsNotRecording) {
  // Skipping keeps the suite usable where this library has not been built; a failure here would
  // say nothing about the client.
  if (!kvtest::standInPresent(kv::VideoRecord::kLibraryFileName)) GTEST_SKIP() << "stand-in not built";
  std::vector<std::uint8_t> frame(64 * 48 * 2, 0x80);
  // The buffer holds 64 * 48 * 2 = 6144 bytes, so the size fits the frame and the refusal comes
  // from the missing recording. The status -2 is the code of notRecording.
  EXPECT_EQ(kv::VideoRecord::addFrameToRecording(frame.data(), static_cast<int>(frame.size()), 64, 48, 1), -2);
  // No fake handler is installed in this test, so the stop and isRecording answers are not
  // scripted here and must agree with the library's refusal above.
  kv::VideoRecord recorder;
  EXPECT_EQ(kvtest::run(recorder.stopRecording()).error, VideoRecordError::notRecording);
  EXPECT_FALSE(kvtest::run(recorder.isRecording()));
}

}  // namespace
