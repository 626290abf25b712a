#pragma once

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// Converts camera frames to pictures on the processor: YUY2, UYVY and NV12 through a
// full-range BT.601 conversion (bit-exact to the floating-point formula), MJPG through the JPEG
// decoder, RGBA/BGRA/BGRX directly.
class YuvShader {
 public:
  // The picture of a frame, or nothing (the failure is logged).
  static std::optional<QImage> convertToImage(const QByteArray& frameData, int width, int height, int format);

  // RGBA bytes (width x height x 4) of a YUV frame; the input itself for MJPG (format 4).
  // Throws kv::Exception when a packed frame is longer than width x height x 2 bytes.
  static QByteArray convertYuvToRgba(const QByteArray& frameData, int format, int width, int height);

  // A picture of RGBA bytes; BGRA and BGRX frames (formats 5, 6) have red and blue swapped into place.
  static QImage createImageFromRgba(const QByteArray& rgba, int width, int height, int format = 10);

  // The conversion of one pixel by the reference formula, in floating point.
  static std::array<uint8_t, 3> referenceYuvToRgb(int y, int u, int v);
  // The same pixel as the fast tables give it.
  static std::array<uint8_t, 3> yuvToRgb(int y, int u, int v);
};

}  // namespace kv
