/*
 * Runs the plugin's exported conversion function on synthetic frames held in memfd descriptors and
 * compares the RGBA it writes with the colours the shared frame helpers expect. The function is
 * looked up by name in the library and answers the number of bytes written, or 0 when it refuses.
 * Good frames of several formats come first, then short, malformed and invalid input. The
 * descriptor belongs to the test, so a conversion has to leave it open.
 */
#include <gtest/gtest.h>

#include "core/platform/channel/plugin_library.h"
#include "native/media_test_frames.h"

namespace {

using namespace kvtest;

using Convert = size_t (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*, size_t, int32_t);

// Throws with the loader's message when the library or symbol is missing, which fails the test
// instead of calling a null pointer.
Convert convertFn() {
  std::string error;
  auto fn = kv::PluginLibrary::resolveAs<Convert>("libpxpconverter_plugin.so", "convertDmaToRgba", &error);
  if (!fn) throw std::runtime_error(error);
  return fn;
}

// libyuv's fixed-point kernels stay within 1 level of the exact formula over the whole YUV
// range; allow 2.
constexpr int kYuvTolerance = 2;

TEST(PxpConverterTest, DescriptorsOfEachYuvFormatConvertToTheFormulaColours) {
  Convert convert = convertFn();
  const int w = 16, h = 6;
  for (int32_t format : {yuy2, uyvy, nv12}) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> frame = format == nv12 ? nv12Frame(w, h) : packed422Frame(w, h, format == uyvy);
    MemFd descriptor(frame, 100);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    ASSERT_EQ(convert(descriptor.fd(), w, h, format, out.data(), out.size(), 30), out.size());
    EXPECT_TRUE(descriptorIsOpen(descriptor.fd()));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Rgba expected = expectedPatternRgba(x, y, w);
        const uint8_t* p = out.data() + (size_t(y) * w + x) * 4;
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], kYuvTolerance) << x << "," << y << " c" << c;
      }
    }
  }
}

TEST(PxpConverterTest, MjpgAndRgbaDescriptorsConvertToo) {
  Convert convert = convertFn();
  const int w = 24, h = 8;
  std::vector<uint8_t> jpeg = jpegOf(solidImage(w, h, QColor(30, 60, 220)), 100);
  MemFd jpegDescriptor(jpeg, 3000);  // zeros after the picture, as in a page-rounded buffer
  std::vector<uint8_t> out(size_t(w) * h * 4);
  ASSERT_EQ(convert(jpegDescriptor.fd(), w, h, mjpg, out.data(), out.size(), 30), out.size());
  // One pixel is enough because the picture has one colour; JPEG is lossy, hence the margin of 4.
  EXPECT_NEAR(out[0], 30, 4);
  EXPECT_NEAR(out[1], 60, 4);
  EXPECT_NEAR(out[2], 220, 4);

  std::vector<uint8_t> rgbaFrame = rgbFamilyFrame(rgba, w, h, 99);
  MemFd rgbaDescriptor(rgbaFrame);
  ASSERT_EQ(convert(rgbaDescriptor.fd(), w, h, rgba, out.data(), out.size(), 30), out.size());
  // RGBA passes through byte for byte, the alpha of 99 included.
  EXPECT_EQ(out, rgbaFrame);
}

TEST(PxpConverterTest, RefusesWithoutWritingBeyondTheCapacity) {
  Convert convert = convertFn();
  const int w = 8, h = 4;
  std::vector<uint8_t> frame = packed422Frame(w, h, false);
  MemFd descriptor(frame);
  const size_t needed = size_t(w) * h * 4;

  // One byte short: nothing written at all.
  std::vector<uint8_t> out(needed + 16, 0xEE);
  // 8 x 4 pixels need 128 bytes, so 127 is refused as a whole, not filled in part.
  EXPECT_EQ(convert(descriptor.fd(), w, h, yuy2, out.data(), needed - 1, 30), 0u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
  // A larger capacity is fine and the bytes after the picture stay untouched.
  EXPECT_EQ(convert(descriptor.fd(), w, h, yuy2, out.data(), out.size(), 30), needed);
  EXPECT_TRUE(std::all_of(out.begin() + needed, out.end(), [](uint8_t b) { return b == 0xEE; }));

  // 60 of the 64 bytes that 8 x 4 YUY2 takes.
  MemFd tooSmall(std::vector<uint8_t>(frame.begin(), frame.end() - 4));
  EXPECT_EQ(convert(tooSmall.fd(), w, h, yuy2, out.data(), out.size(), 30), 0u);
  EXPECT_EQ(convert(-1, w, h, yuy2, out.data(), out.size(), 30), 0u);
  EXPECT_EQ(convert(descriptor.fd(), w, h, 99, out.data(), out.size(), 30), 0u);
  EXPECT_EQ(convert(descriptor.fd(), 0, h, yuy2, out.data(), out.size(), 30), 0u);
  EXPECT_EQ(convert(descriptor.fd(), w, h, yuy2, nullptr, out.size(), 30), 0u);
  // 512 bytes of 0x42 lack the FF D8 with which a JPEG starts.
  MemFd notJpeg(std::vector<uint8_t>(512, 0x42));
  EXPECT_EQ(convert(notJpeg.fd(), w, h, mjpg, out.data(), out.size(), 30), 0u);
  EXPECT_TRUE(descriptorIsOpen(descriptor.fd()));
}

}  // namespace
