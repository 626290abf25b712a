#pragma once

// Camera-like 1920 x 1080 frames for the media benchmarks: gradients with sensor-like noise,
// so compressed sizes and encoder work are realistic (a flat test pattern compresses to nothing).
#include <libyuv.h>

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <random>
#include <vector>

namespace kvbench {

constexpr int kWidth = 1920, kHeight = 1080;

// `shift` moves the picture sideways, for a sequence of different frames.
inline QImage scene(int shift = 0) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::mt19937 noise(1234);
  std::uniform_int_distribution<int> grain(-12, 12);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int sx = x + shift;
      const int g = grain(noise);
      row[x] = qRgb(std::clamp(sx * 255 / kWidth % 256 + g, 0, 255), std::clamp(y * 255 / kHeight + g, 0, 255),
                    std::clamp((((sx / 64) ^ (y / 64)) & 1) * 160 + 40 + g, 0, 255));
    }
  }
  return image;
}

// QImage's RGB32 is B, G, R, A in memory: libyuv's "ARGB".
inline std::vector<uint8_t> yuy2Of(const QImage& image) {
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 2);
  libyuv::ARGBToYUY2(image.constBits(), int(image.bytesPerLine()), frame.data(), kWidth * 2, kWidth, kHeight);
  return frame;
}

inline std::vector<uint8_t> nv12Of(const QImage& image) {
  std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3 / 2);
  uint8_t* uv = frame.data() + size_t(kWidth) * kHeight;
  libyuv::ARGBToNV12(image.constBits(), int(image.bytesPerLine()), frame.data(), kWidth, uv, kWidth, kWidth, kHeight);
  return frame;
}

inline std::vector<uint8_t> mjpgOf(const QImage& image, int quality = 85) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", quality);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace kvbench
