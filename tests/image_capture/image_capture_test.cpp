/*
 * Exercises the static image capture calls along the two routes they take. Frame capture and the
 * format preference go to a native library whose test double records arguments and returns preset
 * statuses, while the download directory is asked for over a platform channel served by a fake
 * handler. Native statuses come back as plain numbers, whereas an unloadable library or an
 * unusable channel reply raises. The last test works without the fixture and lets the library
 * itself answer the channel.
 */
#include "image_capture/image_capture.h"

#include <gtest/gtest.h>

#include "core/platform/channel/method_channel.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "video_output/test_media_library.h"

namespace {

using kv::json;
using kvtest::FakeChannelHandler;
using kvtest::TestMediaLibrary;

// Adds the fake channel on top of the media library fixture. Set-up runs base first and tear-down
// runs base last, so the library double is in place for as long as the channel is.
class ImageCaptureTest : public kvtest::TestMediaLibraryFixture {
 protected:
  void SetUp() override {
    TestMediaLibraryFixture::SetUp();
    channel = FakeChannelHandler::install("image_capture");
  }
  void TearDown() override {
    // The registry is shared by the whole process, so a handler left behind would answer calls
    // made by later tests.
    kv::ChannelRegistry::instance().removeHandler("image_capture");
    TestMediaLibraryFixture::TearDown();
  }
  std::shared_ptr<FakeChannelHandler> channel;
};

TEST_F(ImageCaptureTest, CaptureHandsTheFrameOverAndReturnsTheStatusUnchanged) {
  // Two bytes per pixel give 640 * 480 * 2 = 614400 bytes, each filled with 0x11.
  std::vector<std::uint8_t> frame(640 * 480 * 2, 0x11);
  EXPECT_EQ(kv::ImageCapture::captureImage(frame.data(), static_cast<int>(frame.size()), 640, 480, 2), 0);
  auto call = TestMediaLibrary::lastCall("captureImageBuffer");
  // The first recorded argument equals the fill value, which shows that the frame's content was
  // reachable through the pointer. Size, width, height and the format code follow in call order.
  EXPECT_EQ(std::vector<std::int64_t>(call.arguments.begin(), call.arguments.begin() + 5),
            (std::vector<std::int64_t>{0x11, 640 * 480 * 2, 640, 480, 2}));

  // A negative status is returned to the caller as it is and does not become an exception.
  TestMediaLibrary::setResult("captureImageBuffer", -3);
  EXPECT_EQ(kv::ImageCapture::captureImage(frame.data(), static_cast<int>(frame.size()), 640, 480, 2), -3);
}

TEST_F(ImageCaptureTest, FormatPreferencePassesTheCodeAndReturnsTheStatus) {
  EXPECT_EQ(kv::ImageCapture::setImageFormatPreference(3), 0);
  EXPECT_EQ(TestMediaLibrary::lastCall("setImageFormatPreference").arguments[0], 3);
  TestMediaLibrary::setResult("setImageFormatPreference", -1);
  EXPECT_EQ(kv::ImageCapture::setImageFormatPreference(1), -1);
}

TEST_F(ImageCaptureTest, NativeCallsWithoutTheLibraryRaise) {
  // Points the binding at a file that does not exist. There is no status to return then, so both
  // calls must raise.
  kv::ImageCapture::library().set("libno_such_image_capture.so");
  std::uint8_t byte = 0;
  EXPECT_THROW(kv::ImageCapture::captureImage(&byte, 1, 1, 1, 1), kv::Exception);
  EXPECT_THROW(kv::ImageCapture::setImageFormatPreference(0), kv::Exception);
}

TEST_F(ImageCaptureTest, DownloadDirectoryIsTheTextReply) {
  channel->on("getDownloadDirectory", FakeChannelHandler::value("/tmp/kovira_captures"));
  EXPECT_EQ(kvtest::run(kv::ImageCapture::getDownloadDirectory()), "/tmp/kovira_captures");
  ASSERT_EQ(channel->countOf("getDownloadDirectory"), 1);
  // The method takes no arguments, which travels as null and not as an empty list.
  EXPECT_TRUE(channel->calls()[0].arguments.is_null());
}

TEST_F(ImageCaptureTest, DownloadDirectoryThatIsNoTextRaises) {
  // Null, a number and a list holding a text are all refused: the reply must itself be a string.
  for (const json& reply : std::vector<json>{nullptr, 5, json::array({"/tmp"})}) {
    SCOPED_TRACE(reply.dump());
    channel->on("getDownloadDirectory", FakeChannelHandler::value(reply));
    EXPECT_THROW(kvtest::run(kv::ImageCapture::getDownloadDirectory()), kv::Exception);
  }
  // An error sent by the handler keeps its own type, so callers can tell it from a malformed
  // reply.
  channel->on("getDownloadDirectory", FakeChannelHandler::error("IO", "no folder"));
  EXPECT_THROW(kvtest::run(kv::ImageCapture::getDownloadDirectory()), kv::PlatformException);
}

TEST(ImageCaptureStandInTest, DownloadDirectoryComesFromTheStandIn) {
  if (!kvtest::standInPresent(kv::ImageCapture::kLibraryFileName)) GTEST_SKIP() << "stand-in not built";
  // Removed here as well, so that the answer cannot come from a fake whatever ran before.
  kv::ChannelRegistry::instance().removeHandler("image_capture");
  const std::string folder = kvtest::run(kv::ImageCapture::getDownloadDirectory());
  EXPECT_FALSE(folder.empty());
}

}  // namespace
