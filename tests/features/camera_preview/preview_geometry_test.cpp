/*
 * Checks, from tables of worked cases, how a panel is reduced to a 16:9 camera area, how a frame
 * is fitted into that area, and which text a stream error code gets. The two size steps chain: an
 * area such as 711.1 x 400, the result of the first, is the bound given to the second.
 */
#include <gtest/gtest.h>

#include "features/camera_preview/domain/utils/preview_geometry.h"
#include "features/camera_preview/domain/utils/stream_error_messages.h"

namespace {

using kv::PreviewSize;

// The rows take 4 off the panel's width and 60 off its height: 1004 x 460 leaves 1000 x 400. The
// largest 16:9 box in that space is the area, raised to 100 x 56 where it comes out smaller.
TEST(PreviewGeometryTest, CameraAreaOfThePanel) {
  struct Row {
    double w, h;
    double areaW, areaH;
  };
  const Row rows[] = {
      {300, 100, 100, 56},               // ah = 40 < 56
      {103, 500, 100, 56},               // aw = 99 < 100
      {0, 0, 100, 56},                   // negative space counts as 0
      {1004, 460, 400 * 16.0 / 9, 400},  // aw/ah = 2.5 > 16/9: the height decides
      {804, 1000, 800, 450},             // tall panel: the width decides
      {164, 160, 160, 90},               // tall enough: the width decides
      {164, 116, 100, 56},               // height 56 from w = 99.6, then the width raised to 100
  };
  for (const Row& row : rows) {
    PreviewSize area = kv::calculateCameraDimensions(row.w, row.h);
    EXPECT_NEAR(area.width, row.areaW, 1e-9) << row.w << "x" << row.h;
    EXPECT_NEAR(area.height, row.areaH, 1e-9) << row.w << "x" << row.h;
  }
  EXPECT_NEAR(kv::calculateCameraDimensions(1004, 460).width, 711.1, 0.05);
}

TEST(PreviewGeometryTest, PictureFittedIntoTheArea) {
  struct Row {
    int fw, fh;
    PreviewSize area;
    double w, h;
  };
  const Row rows[] = {
      {640, 480, {711.1, 400}, 533.333, 400},     // 4:3 pillar-boxed
      {1920, 1080, {711.1, 400}, 711.1, 399.99},  // 16:9 fills it
      {1920, 1080, {800, 450}, 800, 450},
      {3840, 1080, {800, 450}, 800, 225},      // wider than the area: letter-boxed
      {1080, 1920, {800, 450}, 253.125, 450},  // portrait
  };
  for (const Row& row : rows) {
    auto fitted = kv::fittedPictureSize(row.fw, row.fh, row.area);
    // Stops before an empty result is dereferenced below.
    ASSERT_TRUE(fitted) << row.fw << "x" << row.fh;
    EXPECT_NEAR(fitted->width, row.w, 0.01) << row.fw << "x" << row.fh;
    EXPECT_NEAR(fitted->height, row.h, 0.01) << row.fw << "x" << row.fh;
  }
  // A zero width, of the frame or of the area, gives an empty result and not a size of zero.
  EXPECT_FALSE(kv::fittedPictureSize(0, 480, {800, 450}));
  EXPECT_FALSE(kv::fittedPictureSize(640, 480, {0, 450}));
}

// In these rows -1 to -4 have their own text; the others, 0 and positive 7 included, get the
// general text with the code in it.
TEST(StreamErrorMessagesTest, EveryCodeHasItsText) {
  struct Row {
    int code;
    const char* text;
  };
  const Row rows[] = {
      {-1, "Camera timeout - please try again"},    {-2, "Camera is being used by another app"},
      {-3, "Camera encountered an internal error"}, {-4, "Camera data corrupted - please restart"},
      {-99, "Unknown camera error (code: -99)"},    {-999, "Unknown camera error (code: -999)"},
      {0, "Unknown camera error (code: 0)"},        {7, "Unknown camera error (code: 7)"},
  };
  for (const Row& row : rows) EXPECT_EQ(kv::streamErrorMessage(row.code), row.text);
}

}  // namespace
