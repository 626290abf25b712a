// The client against the texture stand-in library: creation over the library symbol, uploads from
// a worker thread, and the texture's stored frame read back through the host interface.
#include <gtest/gtest.h>

#include <thread>

#include "core/platform/channel/plugin_library.h"
#include "kv_video_output_host.h"
#include "support/event_loop.h"
#include "video_output/test_media_library.h"
#include "video_output/video_output.h"

namespace {

TEST(VideoOutputStandInTest, UploadFromAWorkerReachesTheCreatedTexture) {
  if (!kvtest::standInPresent(kv::VideoOutput::kLibraryFileName)) GTEST_SKIP() << "stand-in not built";
  kvtest::run(kv::VideoOutput::initialize());
  const std::int64_t textureId = kvtest::run(kv::VideoOutput::createTextureForCamera(1900, 4, 2));
  ASSERT_GT(textureId, 0);

  // YUY2, full range: Y 255 is white, Y 0 is black.
  std::vector<std::uint8_t> yuy2 = {255, 128, 255, 128, 0, 128, 0, 128, 255, 128, 255, 128, 0, 128, 0, 128};
  std::thread worker(
      [&] { kv::VideoOutput::uploadFrameForCamera(1900, yuy2.data(), static_cast<int>(yuy2.size()), 4, 2, 1); });
  worker.join();

  auto copyFrame = kv::PluginLibrary::resolveAs<KvVideoOutputCopyFrameFn>(kv::VideoOutput::kLibraryFileName,
                                                                          KV_VIDEO_OUTPUT_COPY_FRAME_SYMBOL);
  ASSERT_NE(copyFrame, nullptr);
  std::vector<std::uint8_t> rgba(4 * 2 * 4);
  KvVideoFrame frame{};
  ASSERT_EQ(copyFrame(textureId, rgba.data(), rgba.size(), &frame), rgba.size());
  EXPECT_EQ(frame.width, 4);
  EXPECT_EQ(frame.height, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + 8, rgba.begin() + 12), (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

}  // namespace
