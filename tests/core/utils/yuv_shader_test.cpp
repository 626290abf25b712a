#include <gtest/gtest.h>

#include <QBuffer>
#include <random>

#include "core/platform/text_forms.h"
#include "core/utils/yuv_shader.h"

namespace {

using kv::YuvShader;
using Rgb = std::array<uint8_t, 3>;

// Every (Y, U, V) triple through the real frame conversions: per U one 256 x 256 frame in each
// format that holds every (V, Y) combination once, compared with the floating-point formula.
TEST(YuvShaderTest, EveryTripleConvertsExactlyAsTheFormulaInEveryFormat) {
  const int size = 256;
  QByteArray yuy2(size * size * 2, '\0'), uyvy(size * size * 2, '\0'), nv12(size * size * 3 / 2, '\0');
  auto* packed = reinterpret_cast<uint8_t*>(yuy2.data());
  auto* swapped = reinterpret_cast<uint8_t*>(uyvy.data());
  auto* planar = reinterpret_cast<uint8_t*>(nv12.data());
  std::vector<uint8_t> expected(size * size * 3);
  // NV12: chroma sample s of the 128 x 128 grid has V = s / 64 and covers Y = 4 (s % 64) .. + 3.
  std::vector<int> nv12Y(size * size), nv12V(size * size);
  for (int s = 0; s < 128 * 128; ++s) {
    const int row = 2 * (s / 128), col = 2 * (s % 128), v = s / 64, y = 4 * (s % 64);
    for (int k = 0; k < 4; ++k) {
      const int index = (row + k / 2) * size + col + k % 2;
      nv12Y[index] = y + k;
      nv12V[index] = v;
      planar[index] = static_cast<uint8_t>(y + k);
    }
  }
  long mismatches = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      for (int y = 0; y < 256; ++y) {
        auto rgb = YuvShader::referenceYuvToRgb(y, u, v);
        std::copy(rgb.begin(), rgb.end(), expected.begin() + (v * size + y) * 3);
      }
      for (int k = 0; k < 128; ++k) {
        uint8_t* p = packed + (v * 128 + k) * 4;
        p[0] = static_cast<uint8_t>(2 * k), p[1] = static_cast<uint8_t>(u), p[2] = static_cast<uint8_t>(2 * k + 1),
        p[3] = static_cast<uint8_t>(v);
        uint8_t* q = swapped + (v * 128 + k) * 4;
        q[0] = p[1], q[1] = p[0], q[2] = p[3], q[3] = p[2];
      }
    }
    for (int s = 0; s < 128 * 128; ++s) {
      planar[size * size + 2 * s] = static_cast<uint8_t>(u);
      planar[size * size + 2 * s + 1] = static_cast<uint8_t>(s / 64);
    }
    const QByteArray outYuy2 = YuvShader::convertYuvToRgba(yuy2, 1, size, size);
    const QByteArray outUyvy = YuvShader::convertYuvToRgba(uyvy, 2, size, size);
    const QByteArray outNv12 = YuvShader::convertYuvToRgba(nv12, 3, size, size);
    for (int i = 0; i < size * size; ++i) {
      // Packed frames: pixel i has V = i / 256 and Y = i % 256.
      const uint8_t* want = expected.data() + i * 3;
      const uint8_t* wantNv12 = expected.data() + (nv12V[i] * size + nv12Y[i]) * 3;
      for (const auto& [out, ref] :
           {std::pair{&outYuy2, want}, std::pair{&outUyvy, want}, std::pair{&outNv12, wantNv12}}) {
        const auto* px = reinterpret_cast<const uint8_t*>(out->constData()) + i * 4;
        if (px[0] != ref[0] || px[1] != ref[1] || px[2] != ref[2] || px[3] != 255) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(YuvShaderTest, SinglePixelConversionMatchesTheFormulaForEveryTriple) {
  long mismatches = 0;
  for (int y = 0; y < 256; ++y) {
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        if (YuvShader::yuvToRgb(y, u, v) != YuvShader::referenceYuvToRgb(y, u, v)) ++mismatches;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(YuvShaderTest, WorkedValues) {
  struct Case {
    int y, u, v;
    Rgb rgb;
  };
  for (const Case& c : {Case{128, 128, 128, {128, 128, 128}}, Case{76, 85, 255, {254, 0, 0}},
                        Case{100, 200, 50, {0, 131, 228}}, Case{0, 0, 0, {0, 135, 0}}}) {
    EXPECT_EQ(YuvShader::referenceYuvToRgb(c.y, c.u, c.v), c.rgb) << c.y << "," << c.u << "," << c.v;
    EXPECT_EQ(YuvShader::yuvToRgb(c.y, c.u, c.v), c.rgb);
  }
}

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

std::vector<int> pixels(const QByteArray& rgba) {
  return std::vector<int>(reinterpret_cast<const uint8_t*>(rgba.constData()),
                          reinterpret_cast<const uint8_t*>(rgba.constData()) + rgba.size());
}

TEST(YuvShaderTest, PackedAndPlanarFrames) {
  EXPECT_EQ(pixels(YuvShader::convertYuvToRgba(bytes({128, 128, 128, 128}), 1, 2, 1)),
            (std::vector<int>{128, 128, 128, 255, 128, 128, 128, 255}));
  // UYVY carries the same pixel in another byte order.
  EXPECT_EQ(pixels(YuvShader::convertYuvToRgba(bytes({85, 76, 255, 76}), 2, 2, 1)),
            (std::vector<int>{254, 0, 0, 255, 254, 0, 0, 255}));
  // A short packed frame leaves the rest transparent black.
  EXPECT_EQ(pixels(YuvShader::convertYuvToRgba(bytes({128, 128, 128, 128}), 1, 4, 1)),
            (std::vector<int>{128, 128, 128, 255, 128, 128, 128, 255, 0, 0, 0, 0, 0, 0, 0, 0}));

  // NV12 2x2: five bytes are too few (red); six use the one U, V pair for all four pixels.
  std::vector<int> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  EXPECT_EQ(pixels(YuvShader::convertYuvToRgba(bytes({1, 2, 3, 4, 5}), 3, 2, 2)), red);
  auto nv12 = pixels(YuvShader::convertYuvToRgba(bytes({76, 76, 76, 76, 85, 255}), 3, 2, 2));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::vector<int>(nv12.begin() + 4 * i, nv12.begin() + 4 * i + 4), (std::vector<int>{254, 0, 0, 255}));
  }
  // Unsupported formats give red.
  EXPECT_EQ(pixels(YuvShader::convertYuvToRgba(QByteArray(8, '\0'), 7, 2, 2)), red);
}

// The RGBA bytes a frame should give, pixel by pixel from the formula; pixels without input
// stay transparent black.
std::vector<int> expectedRgba(const QByteArray& frame, int format, int width, int height) {
  std::vector<int> out(static_cast<size_t>(width) * height * 4, 0);
  const auto* in = reinterpret_cast<const uint8_t*>(frame.constData());
  const qsizetype size = frame.size();
  auto put = [&](qsizetype pixel, int y, int u, int v) {
    const Rgb rgb = YuvShader::referenceYuvToRgb(y, u, v);
    std::copy(rgb.begin(), rgb.end(), out.begin() + pixel * 4);
    out[pixel * 4 + 3] = 255;
  };
  if (format == 3) {
    for (int row = 0; row < height; ++row) {
      for (int x = 0; x < width; ++x) {
        const qsizetype o = qsizetype(width) * height + (qsizetype(width / 2) * (row / 2) + x / 2) * 2;
        if (o + 1 < size) put(qsizetype(row) * width + x, in[qsizetype(row) * width + x], in[o], in[o + 1]);
      }
    }
    return out;
  }
  const bool lumaFirst = format == 1;
  for (qsizetype i = 0; i + 3 < size; i += 4) {
    const int y0 = in[i + (lumaFirst ? 0 : 1)], u = in[i + (lumaFirst ? 1 : 0)];
    const int y1 = in[i + (lumaFirst ? 2 : 3)], v = in[i + (lumaFirst ? 3 : 2)];
    put(i / 2, y0, u, v);
    put(i / 2 + 1, y1, u, v);
  }
  return out;
}

// Sizes around the 16-pixel blocks of the vector rows, odd sizes and short packed frames, in
// every format, on one thread, the default and forced thread counts (bands of a few pixels or rows
// for the small frames): whole blocks, the pixels after them, the band edges and the untouched rest
// must all be right.
TEST(YuvShaderTest, RandomFramesOfManySizesMatchTheFormulaPixelByPixel) {
  struct Case {
    int format, width, height;
    qsizetype bytes;
  };
  const Case cases[] = {
      {1, 64, 6, 64 * 6 * 2},
      {2, 64, 6, 64 * 6 * 2},
      {1, 17, 3, 17 * 3 * 2},
      {2, 33, 5, 33 * 5 * 2},
      {1, 40, 4, 40 * 4 - 6},
      {2, 40, 4, 37},
      {1, 1, 1, 2},
      {3, 64, 6, 64 * 6 * 3 / 2},
      {3, 48, 4, 48 * 4 * 3 / 2 + 7},
      {3, 34, 6, 34 * 6 * 3 / 2},
      {3, 37, 5, 37 * 5 * 3 / 2},
      {3, 3, 3, 13},
      {3, 1, 1, 1},
      // Large enough for the default to share them.
      {1, 1024, 768, 1024 * 768 * 2},
      {2, 1282, 720, 1282 * 720 * 2 - 4 * 1000 - 2},
      {3, 1283, 769, 1283 * 769 * 3 / 2},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    QByteArray frame(c.bytes, '\0');
    for (auto& b : frame) b = static_cast<char>(random() & 0xFF);
    // The (78, 178) pair with a luma in its special span, somewhere in the frame.
    if (c.format != 3 && c.bytes >= 8) {
      const char tie[] = {char(120), char(78), char(140), char(178)};
      for (int k = 0; k < 4; ++k) frame[4 + (c.format == 1 ? k : k ^ 1)] = tie[k];
    }
    const std::vector<int> expected = expectedRgba(frame, c.format, c.width, c.height);
    // Every result is kept, so that no conversion writes into a buffer that holds the right bytes.
    std::vector<QByteArray> results;
    for (int threads : {1, 0, 2, 3, 4}) {
      YuvShader::setMaxThreads(threads);
      results.push_back(YuvShader::convertYuvToRgba(frame, c.format, c.width, c.height));
      EXPECT_EQ(pixels(results.back()), expected) << "format " << c.format << ", " << c.width << " x " << c.height
                                                  << ", " << c.bytes << " bytes, " << threads << " threads";
    }
  }
  YuvShader::setMaxThreads(0);
}

TEST(YuvShaderTest, FramesFrom1024x768OnAreSharedUpToFourThreadsAndASettingWins) {
  struct Case {
    qsizetype pixels;
    int configured, processors, threads;
  };
  const Case cases[] = {
      {0, 0, 8, 1},
      {640 * 480, 0, 8, 1},
      {1024 * 576, 0, 8, 1},
      {1024 * 768 - 1, 0, 8, 1},
      {1024 * 768, 0, 8, 4},
      {1920 * 1080, 0, 8, 4},
      {3840 * 2160, 0, 16, 4},
      {1920 * 1080, 0, 2, 2},
      {1920 * 1080, 0, 1, 1},
      // A setting wins at any size and on any processor.
      {640 * 480, 3, 8, 3},
      {3840 * 2160, 1, 8, 1},
      {1920 * 1080, 6, 2, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YuvShader::threadsFor(c.pixels, c.configured, c.processors), c.threads)
        << c.pixels << " pixels, set to " << c.configured << ", " << c.processors << " processors";
  }
  YuvShader::setMaxThreads(3);
  EXPECT_EQ(YuvShader::maxThreads(), 3);
  YuvShader::setMaxThreads(-2);
  EXPECT_GE(YuvShader::maxThreads(), 1);
  EXPECT_LE(YuvShader::maxThreads(), YuvShader::kDefaultMaxThreads);
  YuvShader::setMaxThreads(0);
}

TEST(YuvShaderTest, OversizedPackedFrameFailsWithoutWritingPastTheOutput) {
  EXPECT_THROW(YuvShader::convertYuvToRgba(QByteArray(2 * 2 * 2 + 4, '\x80'), 1, 2, 2), kv::Exception);
  EXPECT_FALSE(YuvShader::convertToImage(QByteArray(2 * 2 * 2 + 4, '\x80'), 2, 2, 2).has_value());
}

TEST(YuvShaderTest, BgraAndBgrxArePaintedWithRedAndBlueInPlace) {
  QByteArray bgra = bytes({10, 20, 200, 255});  // blue 10, green 20, red 200
  for (int format : {5, 6}) {
    QImage image = YuvShader::createImageFromRgba(bgra, 1, 1, format);
    QColor c = image.pixelColor(0, 0);
    EXPECT_EQ(c.red(), 200) << format;
    EXPECT_EQ(c.green(), 20);
    EXPECT_EQ(c.blue(), 10);
  }
  QImage rgba = YuvShader::createImageFromRgba(bgra, 1, 1, 10);
  EXPECT_EQ(rgba.pixelColor(0, 0).red(), 10);
}

TEST(YuvShaderTest, MjpegFramesAreDecodedAndBadOnesGiveNothing) {
  QImage source(8, 4, QImage::Format_RGB32);
  source.fill(Qt::green);
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "JPEG"));
  }
  auto decoded = YuvShader::convertToImage(jpeg, 8, 4, 4);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), QSize(8, 4));
  EXPECT_FALSE(YuvShader::convertToImage(QByteArray("not a jpeg"), 8, 4, 4).has_value());
}

}  // namespace
