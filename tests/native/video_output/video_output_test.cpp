/*
 * Tests the video output plugin through its plain C calls, its method channel and frames of the
 * simulated camera SDK. Frames go in by camera id and come out by texture id: an accepted upload
 * is stored under the next sequence number and announced to listeners, while a refused one leaves
 * the sequence as it was, which is how the tests detect it. Readers acquire a reference, read its
 * RGBA and release it, or have the pixels copied out. Scaled copies exist for sizes that listeners
 * ask for, so a size must be set before the upload that makes the copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/platform/channel/method_channel.h"
#include "kv_video_output_host.h"
#include "native/kovirasdk_plugin/sim_fixture.h"
#include "native/media_test_frames.h"
#include "native/video_output_plugin_calls.h"
#include "support/event_loop.h"

namespace {

using namespace kvtest;

// libyuv's fixed-point kernels stay within 1 level of the exact formula over the whole YUV
// range; allow 2.
constexpr int kYuvTolerance = 2;
// A quality-100 JPEG of a flat colour decodes within a few levels of that colour.
constexpr int kJpegTolerance = 4;

using VideoOutput = kvtest::VideoOutputPluginCalls;

// Each test uses its own camera ids: the registry lives as long as the process.
int32_t nextCameraId() {
  static std::atomic<int32_t> next{5000};
  return next++;
}

class VideoOutputTest : public ::testing::Test {
 protected:
  VideoOutput lib;

  static int32_t newCameraId() { return nextCameraId(); }

  // 0 stands for an unknown texture as well as for one without a frame; stored frames count from
  // 1.
  uint64_t sequenceOf(int64_t texture) {
    KvVideoFrame frame{};
    return lib.info(texture, &frame) == 1 ? frame.sequence : 0;
  }

  std::vector<uint8_t> latestRgba(int64_t texture, int* width = nullptr, int* height = nullptr) {
    KvVideoFrame frame{};
    KvVideoFrameRef* ref = lib.acquire(texture, &frame);
    if (!ref) return {};
    // The pixels are copied out before release(), since they belong to the reference and not to
    // the caller.
    std::vector<uint8_t> bytes(frame.rgba, frame.rgba + size_t(frame.stride) * frame.height);
    if (width) *width = frame.width;
    if (height) *height = frame.height;
    lib.release(ref);
    return bytes;
  }

  // Assumes rows of exactly width * 4 bytes without padding; the tests check the size of the
  // vector before they index into it.
  static Rgba pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  static void expectNear(const Rgba& actual, const Rgba& expected, int tolerance, const std::string& where) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " channel " << c;
    }
  }
};

struct YuvCase {
  const char* name;
  int32_t format;
  int width, height;
};

TEST_F(VideoOutputTest, YuvUploadsMatchTheFullRangeBt601Formula) {
  // Odd sizes check the rounding of chroma rows and columns.
  const std::vector<YuvCase> cases = {{"YUY2", yuy2, 8, 4},     {"UYVY", uyvy, 8, 4},     {"NV12", nv12, 8, 4},
                                      {"YUY2 odd", yuy2, 7, 3}, {"NV12 odd", nv12, 7, 5}, {"UYVY wide", uyvy, 64, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For 7 x 5 NV12 that is 35 luma bytes and three chroma rows of 8, 59 in all; for 7 x 3 YUY2
    // it is three rows of 16, as the last pixel of a row still takes a whole pair.
    std::vector<uint8_t> frame =
        c.format == nv12 ? nv12Frame(c.width, c.height) : packed422Frame(c.width, c.height, c.format == uyvy);
    int32_t camera = newCameraId();
    int64_t texture = lib.create(camera, c.width, c.height);
    ASSERT_GT(texture, 0);
    lib.upload(camera, frame.data(), int32_t(frame.size()), c.width, c.height, c.format);
    int width = 0, height = 0;
    std::vector<uint8_t> rgba = latestRgba(texture, &width, &height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    ASSERT_EQ(rgba.size(), size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        expectNear(pixel(rgba, width, x, y), expectedPatternRgba(x, y, c.width), kYuvTolerance,
                   "pixel " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
}

TEST_F(VideoOutputTest, RgbFamilyUploadsKeepTheColoursAndAreOpaqueWhereTheyHaveNoAlpha) {
  // alphaByte goes into the fourth byte of a source pixel and expectedAlpha is what must come out:
  // BGRX carries 0 there and still reads back as 255. The formats without a fourth byte ignore
  // alphaByte.
  struct Case {
    const char* name;
    int32_t format;
    uint8_t alphaByte;
    int expectedAlpha;
  };
  const std::vector<Case> cases = {{"BGRA", bgra, 200, 200}, {"BGRX", bgrx, 0, 255}, {"RGBA", rgba, 17, 17},
                                   {"BGR", bgr, 0, 255},     {"RGB", rgb, 0, 255},   {"RGB565", rgb565, 0, 255}};
  // An odd width makes row lengths such as 27 bytes for BGR, which would show an assumed row
  // padding.
  const int w = 9, h = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> frame = rgbFamilyFrame(c.format, w, h, c.alphaByte);
    int32_t camera = newCameraId();
    int64_t texture = lib.create(camera, w, h);
    lib.upload(camera, frame.data(), int32_t(frame.size()), w, h, c.format);
    std::vector<uint8_t> rgba = latestRgba(texture);
    ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // RGB565 loses low bits, so the source pattern cannot be the reference: pixel 1,0 is 37,
        // 5, 101 and comes back as 33, 4, 99. The tolerance of 0 below holds for this expansion
        // too.
        Rgba expected = c.format == rgb565 ? rgb565Expanded(rgbPatternAt(x, y)) : rgbPatternAt(x, y);
        expected[3] = c.expectedAlpha;
        expectNear(pixel(rgba, w, x, y), expected, 0, "pixel " + std::to_string(x) + "," + std::to_string(y));
      }
    }
  }
}

TEST_F(VideoOutputTest, MjpgUploadsAreDecoded) {
  const int w = 32, h = 16;
  QImage image = solidImage(w, h, QColor(200, 100, 50));
  // Right half blue, so a swapped channel order would show.
  for (int y = 0; y < h; ++y) {
    for (int x = w / 2; x < w; ++x) image.setPixelColor(x, y, QColor(20, 40, 230));
  }
  std::vector<uint8_t> jpeg = jpegOf(image, 100);
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, w, h);
  lib.upload(camera, jpeg.data(), int32_t(jpeg.size()), w, h, mjpg);
  std::vector<uint8_t> rgba = latestRgba(texture);
  ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
  // Both samples lie well inside their halves, away from the border at x = 16 where lossy coding
  // may mix the colours.
  expectNear(pixel(rgba, w, 3, 8), {200, 100, 50, 255}, kJpegTolerance, "left");
  expectNear(pixel(rgba, w, 28, 8), {20, 40, 230, 255}, kJpegTolerance, "right");
}

TEST_F(VideoOutputTest, FramesOfTheWrongByteCountOrContentAreDroppedWithoutReadingPastThem) {
  const int w = 16, h = 8;
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, w, h);
  std::vector<uint8_t> good = packed422Frame(w, h, false);
  lib.upload(camera, good.data(), int32_t(good.size()), w, h, yuy2);
  // The baseline: the bad uploads below must leave the sequence at 1.
  ASSERT_EQ(sequenceOf(texture), 1u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
    int32_t format;
  };
  std::vector<uint8_t> jpeg = jpegOf(solidImage(w, h, Qt::red));
  // Each entry spoils the match between bytes, size and format in its own way: the NV12 case has
  // 128 of its 192 bytes, and the RGBA case has 512 where 32 x 8 pixels need 1024.
  const std::vector<Case> cases = {
      {"YUY2 one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), w, h, yuy2},
      {"YUY2 one byte long",
       [&] {
         auto v = good;
         v.push_back(0);
         return v;
       }(),
       w, h, yuy2},
      {"NV12 without its chroma", std::vector<uint8_t>(size_t(w) * h, 16), w, h, nv12},
      {"RGBA claimed larger than it is", std::vector<uint8_t>(size_t(w) * h * 4), w * 2, h, rgba},
      {"MJPG of another size", jpeg, w * 2, h, mjpg},
      {"MJPG cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), w, h, mjpg},
      {"not a JPEG", std::vector<uint8_t>(500, 0xAB), w, h, mjpg},
      {"unknown format", good, w, h, 42},
      {"zero width", good, 0, h, yuy2},
      {"negative height", good, w, -h, yuy2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last byte sits right before an unreadable page, so a read past the given bytes crashes
    // the test instead of passing unnoticed.
    GuardedBuffer buffer(c.bytes);
    lib.upload(camera, buffer.data(), int32_t(buffer.size()), c.width, c.height, c.format);
    EXPECT_EQ(sequenceOf(texture), 1u);
  }
  lib.upload(camera, nullptr, int32_t(good.size()), w, h, yuy2);
  lib.upload(camera, good.data(), -5, w, h, yuy2);
  EXPECT_EQ(sequenceOf(texture), 1u);
}

TEST_F(VideoOutputTest, DescriptorUploadsMapTheFrameAndLeaveTheDescriptorOpen) {
  const int w = 8, h = 4;
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, w, h);
  std::vector<uint8_t> frame = nv12Frame(w, h);
  // Page-rounded buffers hold more than the frame.
  MemFd descriptor(frame, 4096);
  lib.uploadDma(camera, descriptor.fd(), w, h, nv12);
  EXPECT_TRUE(descriptorIsOpen(descriptor.fd()));
  std::vector<uint8_t> rgba = latestRgba(texture);
  ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
  // Pixel 5,3 lies in the last luma row and takes its chroma from the block that starts at 4,2, so
  // both planes must be located correctly.
  expectNear(pixel(rgba, w, 5, 3), expectedPatternRgba(5, 3, w), kYuvTolerance, "pixel 5,3");

  // 40 of the 48 bytes that 8 x 4 NV12 takes: 32 of luma and 16 of chroma.
  MemFd tooSmall(std::vector<uint8_t>(frame.begin(), frame.end() - 8));
  lib.uploadDma(camera, tooSmall.fd(), w, h, nv12);
  lib.uploadDma(camera, -1, w, h, nv12);
  // A descriptor of length 0 cannot be mapped at all, as mmap refuses an empty length.
  MemFd empty({});
  lib.uploadDma(camera, empty.fd(), w, h, nv12);
  EXPECT_EQ(sequenceOf(texture), 1u);
  EXPECT_TRUE(descriptorIsOpen(tooSmall.fd()));
}

TEST_F(VideoOutputTest, TexturesAreOnePerCameraAndUnknownOnesAreRefused) {
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, 640, 480);
  EXPECT_GT(texture, 0);
  // A second create for the same camera gives the existing texture back, even when it asks for
  // another size.
  EXPECT_EQ(lib.create(camera, 1280, 720), texture);
  EXPECT_NE(lib.create(newCameraId(), 640, 480), texture);
  EXPECT_EQ(lib.create(-1, 640, 480), 0);

  KvVideoFrame frame{};
  // info() tells two cases apart: 0 for a texture that has no frame yet, -1 for an id that does
  // not exist.
  EXPECT_EQ(lib.info(texture, &frame), 0);
  EXPECT_EQ(lib.acquire(texture, &frame), nullptr);
  EXPECT_EQ(lib.info(987654321, &frame), -1);
  std::vector<uint8_t> rgbaFrame(16, 1);
  lib.upload(999999, rgbaFrame.data(), 16, 2, 2, rgba);  // no texture for this camera: nothing happens
}

TEST_F(VideoOutputTest, AnAcquiredFrameStaysUnchangedWhileLaterUploadsGoOn) {
  const int w = 4, h = 2;
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, w, h);
  auto solid = [&](uint8_t value) { return std::vector<uint8_t>(size_t(w) * h * 4, value); };
  auto first = solid(10);
  lib.upload(camera, first.data(), int32_t(first.size()), w, h, rgba);

  KvVideoFrame held{};
  KvVideoFrameRef* ref = lib.acquire(texture, &held);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(held.sequence, 1u);
  for (uint8_t value : {20, 30, 40}) {
    auto next = solid(value);
    lib.upload(camera, next.data(), int32_t(next.size()), w, h, rgba);
  }
  // held.rgba is valid up to release(), so this check has to come before it.
  EXPECT_TRUE(std::all_of(held.rgba, held.rgba + w * h * 4, [](uint8_t b) { return b == 10; }));
  lib.release(ref);

  std::vector<uint8_t> copy(size_t(w) * h * 4);
  KvVideoFrame info{};
  EXPECT_EQ(lib.copy(texture, copy.data(), copy.size(), &info), copy.size());
  EXPECT_EQ(info.sequence, 4u);
  EXPECT_EQ(copy, solid(40));
  EXPECT_EQ(lib.copy(texture, copy.data(), copy.size() - 1, &info), 0u);
}

TEST_F(VideoOutputTest, ListenersHearEachStoredFrameUntilRemoved) {
  const int w = 2, h = 2;
  int32_t camera = newCameraId();
  int64_t texture = lib.create(camera, w, h);
  // Atomic because the uploads, and with them possibly the callback, run on the uploader thread
  // while the test's own thread reads the totals.
  struct Heard {
    std::atomic<int> calls{0};
    std::atomic<uint64_t> lastSequence{0};
  } heard;
  // Without captures, so it converts to a plain function pointer; its state arrives through the
  // context pointer.
  auto callback = [](void* context, int64_t, uint64_t sequence) {
    auto* h = static_cast<Heard*>(context);
    h->calls++;
    h->lastSequence = sequence;
  };
  int64_t listener = lib.addListener(texture, callback, &heard);
  ASSERT_GT(listener, 0);
  std::vector<uint8_t> frame(size_t(w) * h * 4, 5);
  std::thread uploader([&] {
    for (int i = 0; i < 3; ++i) lib.upload(camera, frame.data(), int32_t(frame.size()), w, h, rgba);
  });
  uploader.join();
  std::vector<uint8_t> bad(3);
  lib.upload(camera, bad.data(), 3, w, h, rgba);  // dropped frames are not announced
  // Read straight after the uploads, without a wait: the calls have to be finished by the time
  // upload() returns.
  EXPECT_EQ(heard.calls, 3);
  EXPECT_EQ(heard.lastSequence, 3u);
  // heard is a local that the listener points to, so the listener must go before it does.
  lib.removeListener(listener);
  lib.upload(camera, frame.data(), int32_t(frame.size()), w, h, rgba);
  EXPECT_EQ(heard.calls, 3);
}

// An RGBA frame of four quadrants: top left, top right, bottom left, bottom right.
std::vector<uint8_t> quadrantFrame(int width, int height, const std::array<Rgba, 4>& colours) {
  std::vector<uint8_t> frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Lower half adds 2, right half adds 1: in a 16 x 8 frame pixel 9,5 gets 2 + 1 = 3, the
      // bottom right colour.
      const Rgba& c = colours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
      frame.insert(frame.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
    }
  }
  return frame;
}

// A scaled size is set on a listener; tests that want the size and not the news register this one.
void ignoreFrame(void*, int64_t, uint64_t) {}

class ScaledCopyTest : public VideoOutputTest {
 protected:
  void SetUp() override {
    camera = newCameraId();
    texture = lib.create(camera, 16, 8);
  }
  void upload(const std::vector<uint8_t>& frame, int width = 16, int height = 8) {
    lib.upload(camera, frame.data(), int32_t(frame.size()), width, height, rgba);
  }
  int64_t listen() { return lib.addListener(texture, ignoreFrame, nullptr); }
  // The latest copy of that size, with its sequence; empty when there is none.
  std::vector<uint8_t> scaled(int width, int height, uint64_t* sequence = nullptr) {
    KvVideoFrame frame{};
    KvVideoFrameRef* ref = lib.acquireScaled(texture, width, height, &frame);
    if (!ref) return {};
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    EXPECT_EQ(frame.stride, width * 4);
    std::vector<uint8_t> bytes(frame.rgba, frame.rgba + size_t(frame.stride) * frame.height);
    if (sequence) *sequence = frame.sequence;
    lib.release(ref);
    return bytes;
  }

  int32_t camera = 0;
  int64_t texture = 0;
};

TEST_F(ScaledCopyTest, CopiesHaveTheAskedSizeAveragedColoursInPlaceAndPremultipliedAlpha) {
  const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, halfOrange{200, 100, 50, 128};
  int64_t listener = listen();
  ASSERT_EQ(lib.setScaledSize(listener, 4, 2), 1);
  int64_t other = listen();
  ASSERT_EQ(lib.setScaledSize(other, 2, 1), 1);
  upload(quadrantFrame(16, 8, {red, blue, green, halfOrange}));

  uint64_t sequence = 0;
  std::vector<uint8_t> quarter = scaled(4, 2, &sequence);
  ASSERT_EQ(quarter.size(), 4u * 2 * 4);
  EXPECT_EQ(sequence, 1u);
  // Colour times alpha: 200 * 128 / 255 is 100, 100 becomes 50 and 50 becomes 25.
  const Rgba halfOrangePremultiplied{100, 50, 25, 128};
  const std::array<Rgba, 4> expected = {red, blue, green, halfOrangePremultiplied};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Each copy pixel covers a 4 x 4 block inside one quadrant, so no colours mix. Pixel 3,1
      // maps to entry 1 * 2 + 3 / 2 = 3, the half-transparent orange.
      expectNear(pixel(quarter, 4, x, y), expected[y * 2 + x / 2], 1,
                 "pixel " + std::to_string(x) + "," + std::to_string(y));
    }
  }
  std::vector<uint8_t> halves = scaled(2, 1);
  ASSERT_EQ(halves.size(), 2u * 4);
  // Each listener's size has its own copy; each of its pixels averages the half under it.
  expectNear(pixel(halves, 2, 0, 0), {128, 128, 0, 255}, 0, "red over green");
  // The expected colours are averaged first and multiplied by alpha afterwards: red is (0 + 200) /
  // 2 = 100, alpha is (255 + 128) / 2 = 191.5, and 100 * 191.5 / 255 gives 75. Multiplying before
  // averaging would give 50.
  expectNear(pixel(halves, 2, 1, 0), {75, 38, 115, 192}, 1, "blue over half-transparent orange");
  EXPECT_TRUE(scaled(3, 3).empty());  // a size nobody asked for
  lib.removeListener(listener);
  lib.removeListener(other);
}

TEST_F(ScaledCopyTest, SizesOutOfRangeUnknownListenersAndMissingTexturesAreRefused) {
  int64_t listener = listen();
  // One zero side, a negative side and a side of 16385 are each refused; the limit of 16384 itself
  // passes below.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {-1, 2}, {2, -1}, {16385, 2}, {2, 16385}}) {
    EXPECT_EQ(lib.setScaledSize(listener, w, h), 0) << w << "x" << h;
  }
  EXPECT_EQ(lib.setScaledSize(listener, 16384, 1), 1);
  // Both sides zero is accepted, unlike a single zero.
  EXPECT_EQ(lib.setScaledSize(listener, 0, 0), 1);
  EXPECT_EQ(lib.setScaledSize(987654321, 4, 2), 0);
  int64_t early = lib.addListener(987654321, ignoreFrame, nullptr);  // its texture does not exist
  // The id from addListener() is not checked; it is the size request that must fail for a listener
  // whose texture is unknown.
  EXPECT_EQ(lib.setScaledSize(early, 4, 2), 0);
  EXPECT_EQ(lib.acquireScaled(987654321, 4, 2, nullptr), nullptr);
  lib.removeListener(early);
  lib.removeListener(listener);
}

TEST_F(ScaledCopyTest, TheLatestCopyWinsWhileAHeldOneStaysUnchanged) {
  int64_t listener = listen();
  ASSERT_EQ(lib.setScaledSize(listener, 4, 2), 1);
  EXPECT_TRUE(scaled(4, 2).empty());  // asked for, not made before the next upload
  // Opaque grey frames of `pixels` pixels.
  auto grey = [](uint8_t value, int pixels = 16 * 8) {
    std::vector<uint8_t> frame(size_t(pixels) * 4, value);
    // Opaque, so multiplying by alpha leaves the grey exact and the copies can be compared for
    // equality.
    for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
    return frame;
  };
  upload(grey(10));
  KvVideoFrame held{};
  KvVideoFrameRef* ref = lib.acquireScaled(texture, 4, 2, &held);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(held.sequence, 1u);
  for (uint8_t value : {20, 30, 40}) upload(grey(value));
  // 32 bytes, the eight pixels of the 4 x 2 copy, still of the first grey after three newer
  // uploads.
  EXPECT_EQ(std::vector<uint8_t>(held.rgba, held.rgba + 4 * 2 * 4), grey(10, 4 * 2));
  lib.release(ref);
  uint64_t sequence = 0;
  const std::vector<uint8_t> latest = scaled(4, 2, &sequence);
  EXPECT_EQ(latest, grey(40, 4 * 2));
  EXPECT_EQ(sequence, 4u);
  lib.removeListener(listener);
}

TEST_F(ScaledCopyTest, ACopyGoesWhenNoListenerAsksForItsSizeAnyMore) {
  std::vector<uint8_t> grey(16 * 8 * 4, 90);
  for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
  int64_t first = listen();
  int64_t second = listen();
  ASSERT_EQ(lib.setScaledSize(first, 4, 2), 1);
  ASSERT_EQ(lib.setScaledSize(second, 4, 2), 1);
  upload(grey);
  ASSERT_FALSE(scaled(4, 2).empty());

  EXPECT_EQ(lib.setScaledSize(first, 8, 4), 1);  // the other still asks for 4 x 2
  EXPECT_FALSE(scaled(4, 2).empty());
  KvVideoFrame held{};
  KvVideoFrameRef* ref = lib.acquireScaled(texture, 4, 2, &held);
  ASSERT_NE(ref, nullptr);
  lib.removeListener(second);
  // Gone at the removal itself, with no upload in between; the first listener had moved on to 8 x
  // 4.
  EXPECT_TRUE(scaled(4, 2).empty());
  EXPECT_EQ(held.rgba[0], 90);  // a held copy outlives its size
  lib.release(ref);
  upload(grey);
  EXPECT_TRUE(scaled(4, 2).empty());
  EXPECT_FALSE(scaled(8, 4).empty());
  lib.removeListener(first);
  EXPECT_TRUE(scaled(8, 4).empty());
}

TEST_F(VideoOutputTest, TheChannelCreatesTheSameTexturesAndRefusesBadArguments) {
  kv::MethodChannel channel("video_output");
  EXPECT_EQ(kvtest::run(channel.invokeMethod("initialize")), nullptr);
  int32_t camera = newCameraId();
  kv::json args = {{"cameraId", camera}, {"width", 640}, {"height", 480}};
  kv::json id = kvtest::run(channel.invokeMethod("createTextureForCamera", args));
  ASSERT_TRUE(id.is_number_integer());
  EXPECT_GT(id.get<int64_t>(), 0);
  // The channel and the C call share their textures: the same camera id gives the same texture
  // through either.
  EXPECT_EQ(id.get<int64_t>(), lib.create(camera, 640, 480));

  // cameraId of the wrong type, cameraId absent, and no arguments at all.
  for (const kv::json& bad : {kv::json{{"cameraId", "x"}, {"width", 1}, {"height", 1}},
                              kv::json{{"width", 1}, {"height", 1}}, kv::json(nullptr)}) {
    kv::MethodReply reply = kvtest::run(channel.invoke("createTextureForCamera", bad));
    EXPECT_EQ(reply.kind, kv::MethodReply::Kind::error) << bad.dump();
    EXPECT_EQ(reply.error.code, "INVALID_ARGUMENTS");
  }
}

// Frames of the simulated camera SDK, which the texture keeps instead of copying.
class VideoOutputSdkFrameTest : public kvtest::SimTest {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  VideoOutput lib;

  // The caller owns the buffer and hands it back with freeImageBuffer(); the base class's
  // TearDown() expects no buffer to be outstanding.
  uint8_t* grab(int64_t handle, int format, int32_t* size) {
    return frames().getImageFromCamera(static_cast<int32_t>(handle), size, 3000, format, kWidth, kHeight);
  }
  static int32_t newCameraId() { return nextCameraId(); }
  // The simulator's own count of frames that a texture still holds after the test freed them.
  int kept() { return sim().globalState()["keptBuffers"].get<int>(); }
  uint64_t sequenceOfInfo(int64_t texture) {
    KvVideoFrame frame{};
    return lib.info(texture, &frame) == 1 ? frame.sequence : 0;
  }
  // Reading converts a frame that is still in SDK form, so a call here also brings kept() down.
  // Empty when the texture has no frame.
  std::vector<uint8_t> rgbaOf(int64_t texture) {
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    return lib.copy(texture, out.data(), out.size(), nullptr) == out.size() ? out : std::vector<uint8_t>{};
  }
};

TEST_F(VideoOutputSdkFrameTest, SdkFramesAreKeptUncopiedAndReadCorrectlyAfterTheyAreFreed) {
  sim().setUnpaced(true);
  const int64_t h = startStream(kvtest::kUsbCamera, yuy2, kWidth, kHeight);
  const int32_t camera = newCameraId();
  const int32_t copyCamera = newCameraId();
  const int64_t texture = lib.create(camera, kWidth, kHeight);
  const int64_t copyTexture = lib.create(copyCamera, kWidth, kHeight);

  int32_t size = 0;
  uint8_t* first = grab(h, yuy2, &size);
  ASSERT_NE(first, nullptr);
  // Taken before the buffer is freed, as the test may not read first after that. The second camera
  // gets these bytes to make a reference picture by the copying path.
  const std::vector<uint8_t> firstBytes(first, first + size);
  lib.upload(camera, first, size, kWidth, kHeight, yuy2);
  frames().freeImageBuffer(first);
  EXPECT_EQ(kept(), 1) << "the texture holds the SDK's frame instead of a copy";
  lib.upload(copyCamera, firstBytes.data(), size, kWidth, kHeight, yuy2);
  EXPECT_EQ(kept(), 1) << "bytes of other origin are copied";

  KvVideoFrame held{};
  // The pixels are made here, from the kept YUY2 bytes, after the test has freed the SDK's buffer.
  KvVideoFrameRef* ref = lib.acquire(texture, &held);
  ASSERT_NE(ref, nullptr);
  const std::vector<uint8_t> expected = rgbaOf(copyTexture);
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), held.rgba)) << "the freed frame's pixels";
  EXPECT_EQ(kept(), 0) << "once converted the SDK's bytes are let go";

  for (int i = 0; i < 3; ++i) {
    uint8_t* next = grab(h, yuy2, &size);
    ASSERT_NE(next, nullptr);
    lib.upload(camera, next, size, kWidth, kHeight, yuy2);
    frames().freeImageBuffer(next);
    EXPECT_EQ(kept(), 1) << "a replaced frame that nobody reads is let go at once";
  }
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), held.rgba)) << "a held frame does not change";
  lib.release(ref);
  EXPECT_EQ(sequenceOfInfo(texture), 4u);
  // This read converts the last kept frame; without it the count below would still be 1.
  EXPECT_FALSE(rgbaOf(texture).empty());
  EXPECT_EQ(kept(), 0);
}

TEST_F(VideoOutputSdkFrameTest, AnSdkFrameClaimedLargerThanItIsIsRefusedUnread) {
  sim().setUnpaced(true);
  const int64_t h = startStream(kvtest::kUsbCamera, nv12, kWidth, kHeight);
  const int32_t camera = newCameraId();
  const int64_t texture = lib.create(camera, kWidth, kHeight);
  int32_t size = 0;
  uint8_t* frame = grab(h, nv12, &size);
  ASSERT_NE(frame, nullptr);
  // 460800 bytes as NV12; the YUY2 claim below is 614400.
  ASSERT_EQ(size, kWidth * kHeight * 3 / 2);
  // As YUY2 the same size needs a third more bytes than the SDK's buffer has.
  lib.upload(camera, frame, kWidth * kHeight * 2, kWidth, kHeight, yuy2);
  lib.upload(camera, frame, size, kWidth, kHeight, mjpg);  // no JPEG: refused after the hold
  EXPECT_EQ(sequenceOfInfo(texture), 0u);
  // The same buffer with its true format is still accepted, so a refused upload must not use it up
  // or let it go.
  lib.upload(camera, frame, size, kWidth, kHeight, nv12);
  frames().freeImageBuffer(frame);
  EXPECT_EQ(sequenceOfInfo(texture), 1u);
  EXPECT_FALSE(rgbaOf(texture).empty());
  EXPECT_EQ(kept(), 0);
}

}  // namespace
