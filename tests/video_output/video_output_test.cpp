/*
 * Checks that texture creation asks the native media library first and turns to the "video_output"
 * method channel only when the library is absent or gives no positive id, while frame uploads go
 * to the library alone. Tests script a channel reply or a library result, run the coroutine to its
 * end with kvtest::run, then read back the recorded calls. The channel registry and the library
 * setting are shared by the whole process, so a test that changes them can affect the ones after
 * it.
 */
#include "video_output/video_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "video_output/test_media_library.h"

namespace {

using kv::json;
using kvtest::FakeChannelHandler;
using kvtest::TestMediaLibrary;

class VideoOutputTest : public kvtest::TestMediaLibraryFixture {
 protected:
  void SetUp() override {
    TestMediaLibraryFixture::SetUp();
    // The base fixture is set up first and torn down last, so the handler is registered only while
    // the test library is in place.
    channel = FakeChannelHandler::install("video_output");
  }
  void TearDown() override {
    kv::ChannelRegistry::instance().removeHandler("video_output");
    TestMediaLibraryFixture::TearDown();
  }
  std::shared_ptr<FakeChannelHandler> channel;
};

TEST_F(VideoOutputTest, InitializeAsksTheChannelAndPassesErrorsOn) {
  channel->on("initialize", FakeChannelHandler::null());
  kvtest::run(kv::VideoOutput::initialize());
  EXPECT_EQ(channel->countOf("initialize"), 1);

  channel->on("initialize", FakeChannelHandler::error("INIT", "no display"));
  EXPECT_THROW(kvtest::run(kv::VideoOutput::initialize()), kv::PlatformException);
}

TEST_F(VideoOutputTest, TextureIdOfTheLibraryIsUsedWithoutTheChannel) {
  TestMediaLibrary::setResult("createTextureForCamera", 77);
  EXPECT_EQ(kvtest::run(kv::VideoOutput::createTextureForCamera(1000, 1920, 1080)), 77);
  auto call = TestMediaLibrary::lastCall("createTextureForCamera");
  EXPECT_EQ(call.count, 1);
  EXPECT_EQ(std::vector<std::int64_t>(call.arguments.begin(), call.arguments.begin() + 3),
            (std::vector<std::int64_t>{1000, 1920, 1080}));
  EXPECT_TRUE(channel->calls().empty());
}

TEST_F(VideoOutputTest, NoTextureFromTheLibraryAsksTheChannel) {
  channel->on("createTextureForCamera", FakeChannelHandler::value(5));
  // Zero and negative results both mean that the library has no texture, so only an id above zero
  // is used directly.
  for (std::int64_t libraryResult : {0, -1}) {
    SCOPED_TRACE(libraryResult);
    // Without this reset the second round would count two calls and fail the check for exactly
    // one.
    channel->clearCalls();
    TestMediaLibrary::setResult("createTextureForCamera", libraryResult);
    EXPECT_EQ(kvtest::run(kv::VideoOutput::createTextureForCamera(1000, 640, 480)), 5);
    ASSERT_EQ(channel->countOf("createTextureForCamera"), 1);
    const json sent = channel->callsOf("createTextureForCamera")[0].arguments;
    // Comparing the dumped text pins the key order as well as the values.
    EXPECT_EQ(sent.dump(), R"({"cameraId":1000,"width":640,"height":480})");
  }
}

TEST_F(VideoOutputTest, MissingLibraryAsksTheChannel) {
  kv::VideoOutput::library().set("libno_such_video_output.so");
  channel->on("createTextureForCamera", FakeChannelHandler::value(9));
  EXPECT_EQ(kvtest::run(kv::VideoOutput::createTextureForCamera(1001, 320, 240)), 9);
  EXPECT_EQ(channel->countOf("createTextureForCamera"), 1);
}

TEST_F(VideoOutputTest, ChannelReplyThatIsNoTextureIdIsAFailure) {
  // Only a positive integer is accepted: 2.5 is not rounded, true is not read as 1, and "12" is
  // not parsed.
  const std::vector<json> replies = {nullptr, "12", 0, -3, 2.5, true, json::object()};
  for (const json& reply : replies) {
    SCOPED_TRACE(reply.dump());
    channel->on("createTextureForCamera", FakeChannelHandler::value(reply));
    try {
      kvtest::run(kv::VideoOutput::createTextureForCamera(1000, 640, 480));
      // ADD_FAILURE records the problem and lets the loop go on to the remaining replies, where
      // FAIL would leave the test.
      ADD_FAILURE() << "no failure";
    } catch (const kv::Exception& e) {
      EXPECT_STREQ(e.what(), "Exception: Failed to create texture for camera 1000");
    }
  }
}

TEST_F(VideoOutputTest, ChannelErrorsOfTheFallbackReachTheCaller) {
  channel->on("createTextureForCamera", FakeChannelHandler::error("TEXTURE", "no registrar"));
  EXPECT_THROW(kvtest::run(kv::VideoOutput::createTextureForCamera(1000, 640, 480)), kv::PlatformException);
  kv::ChannelRegistry::instance().removeHandler("video_output");
  // With no handler registered the plugin library name matters, so it must name something that
  // cannot be loaded.
  kv::ChannelRegistry::instance().setPluginLibrary("video_output", "libno_such_video_output.so");
  EXPECT_THROW(kvtest::run(kv::VideoOutput::createTextureForCamera(1000, 640, 480)), kv::MissingPluginException);
  // TearDown removes only the handler, so the library name has to be put back here or later tests
  // would inherit the bad one.
  kv::ChannelRegistry::instance().setPluginLibrary("video_output", kv::VideoOutput::kLibraryFileName);
}

TEST_F(VideoOutputTest, UploadsPassTheirArgumentsInOrder) {
  std::vector<std::uint8_t> frame(1280 * 720 * 2, 0);
  // A marker byte: the test library records the first byte of the buffer in the pointer's place,
  // so 0x3C in the second slot proves that the right data arrived.
  frame[0] = 0x3C;
  kv::VideoOutput::uploadFrameForCamera(1002, frame.data(), static_cast<int>(frame.size()), 1280, 720, 1);
  auto bytes = TestMediaLibrary::lastCall("uploadFrameBufferForCamera");
  EXPECT_EQ(bytes.count, 1);
  EXPECT_EQ(std::vector<std::int64_t>(bytes.arguments.begin(), bytes.arguments.begin() + 6),
            (std::vector<std::int64_t>{1002, 0x3C, 1280 * 720 * 2, 1280, 720, 1}));

  kv::VideoOutput::uploadFrameDMABufferForCamera(1002, 17, 1920, 1080, 3);
  auto dma = TestMediaLibrary::lastCall("uploadFrameDMABufferForCamera");
  EXPECT_EQ(std::vector<std::int64_t>(dma.arguments.begin(), dma.arguments.begin() + 5),
            (std::vector<std::int64_t>{1002, 17, 1920, 1080, 3}));
}

TEST_F(VideoOutputTest, UploadWithoutTheLibraryRaises) {
  kv::VideoOutput::library().set("libno_such_video_output.so");
  std::uint8_t byte = 0;
  try {
    kv::VideoOutput::uploadFrameForCamera(1000, &byte, 1, 1, 1, 1);
    FAIL() << "no exception";
  } catch (const kv::Exception& e) {
    // The message has to name the native symbol, which differs from the C++ method
    // uploadFrameForCamera.
    EXPECT_NE(std::string(e.what()).find("uploadFrameBufferForCamera"), std::string::npos) << e.what();
  }
  EXPECT_THROW(kv::VideoOutput::uploadFrameDMABufferForCamera(1000, 3, 1, 1, 1), kv::Exception);
}

TEST_F(VideoOutputTest, WorkersUploadConcurrentlyFromTheirOwnThreads) {
  // The first lookups race on purpose: the library was just switched.
  constexpr int kThreads = 4;
  constexpr int kFrames = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it; the counter can be captured by
    // reference because the threads are joined before it goes out of scope.
    workers.emplace_back([t, &failures] {
      std::vector<std::uint8_t> frame(64, static_cast<std::uint8_t>(t));
      for (int i = 0; i < kFrames; ++i) {
        try {
          kv::VideoOutput::uploadFrameForCamera(1000 + t, frame.data(), 64, 4, 8, 1);
        } catch (...) {
          // An exception that leaves a thread function ends the whole process, so it is counted
          // here and checked after the join.
          ++failures;
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
  // All 4 * 200 = 800 uploads must be recorded, so a lost call shows up even if nothing was
  // thrown.
  EXPECT_EQ(TestMediaLibrary::lastCall("uploadFrameBufferForCamera").count, kThreads * kFrames);
}

}  // namespace
