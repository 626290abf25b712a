#include <gtest/gtest.h>

#include <QBuffer>
#include <random>

#include "core/platform/text_forms.h"
#include "core/utils/yuv_shader.h"

namespace {

using kv::YuvShader;
using Rgb = std::array<uint8_t, 3>;

TEST(YuvShaderTest, FastTablesMatchTheFormulaForEveryTriple) {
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

TEST(YuvShaderTest, RandomFramesMatchTheFormulaPixelByPixel) {
  std::mt19937 random(7);
  const int width = 64, height = 6;
  QByteArray yuy2(width * height * 2, '\0');
  for (auto& b : yuy2) b = static_cast<char>(random() & 0xFF);
  QByteArray rgba = YuvShader::convertYuvToRgba(yuy2, 1, width, height);
  auto* in = reinterpret_cast<const uint8_t*>(yuy2.constData());
  auto* out = reinterpret_cast<const uint8_t*>(rgba.constData());
  for (int i = 0; i < yuy2.size(); i += 4) {
    Rgb first = YuvShader::referenceYuvToRgb(in[i], in[i + 1], in[i + 3]);
    Rgb second = YuvShader::referenceYuvToRgb(in[i + 2], in[i + 1], in[i + 3]);
    ASSERT_EQ((Rgb{out[2 * i], out[2 * i + 1], out[2 * i + 2]}), first);
    ASSERT_EQ((Rgb{out[2 * i + 4], out[2 * i + 5], out[2 * i + 6]}), second);
  }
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
