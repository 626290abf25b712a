// The converter client against the DMA converter stand-in, with a memfd frame.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "pxpconverter/pxpconverter.h"
#include "video_output/test_media_library.h"

namespace {

TEST(PxpconverterStandInTest, ConvertsAMemfdFrameIntoThePooledBuffer) {
  if (!kvtest::standInPresent(kv::Pxpconverter::kLibraryFileName)) GTEST_SKIP() << "stand-in not built";
  constexpr int kWidth = 8;
  constexpr int kHeight = 4;
  // YUY2: left half white (Y 255), right half black (Y 0), no colour.
  std::vector<std::uint8_t> yuy2;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; x += 2) {
      const std::uint8_t luma = x < kWidth / 2 ? 255 : 0;
      yuy2.insert(yuy2.end(), {luma, 128, luma, 128});
    }
  }
  const int fd = memfd_create("kv_pxp_test", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, yuy2.data(), yuy2.size()), static_cast<ssize_t>(yuy2.size()));

  kv::Pxpconverter converter;
  auto rgba = converter.convert(fd, kWidth, kHeight, 1, 30);
  ASSERT_TRUE(rgba.has_value());
  ASSERT_EQ(rgba->size(), static_cast<std::size_t>(kWidth * kHeight * 4));
  EXPECT_EQ(rgba->data(), converter.pooledBuffer(rgba->size()));
  EXPECT_EQ((*rgba)[0], 255);
  EXPECT_EQ((*rgba)[3], 255);
  EXPECT_EQ((*rgba)[(kWidth - 1) * 4], 0);

  // A descriptor that holds no frame of that size fails: nothing, not a stale view.
  EXPECT_FALSE(converter.convert(fd, kWidth * 4, kHeight * 4, 1, 30).has_value());
  close(fd);
  EXPECT_FALSE(converter.convert(fd, kWidth, kHeight, 1, 30).has_value());
}

}  // namespace
