#pragma once

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/utils/app_log.h"

namespace kv {

// Converts camera frames to pictures on the processor: YUY2, UYVY and NV12 through a
// full-range BT.601 conversion (bit-exact to the floating-point formula, done in integers),
// MJPG through the JPEG decoder, RGBA/BGRA/BGRX directly. Thread-safe.
class YuvShader {
 public:
  // Where the conversion's log entries go; empty: the application log with tag "APP".
  using LogSink = std::function<void(LogLevel level, const std::string& message)>;

  // The picture of a frame, or nothing (the failure is logged).
  static std::optional<QImage> convertToImage(const QByteArray& frameData, int width, int height, int format,
                                              const LogSink& log = LogSink());

  // RGBA bytes (width x height x 4) of a YUV frame; the input itself for MJPG (format 4).
  // Throws kv::Exception when a packed frame is longer than width x height x 2 bytes or the size
  // is negative.
  static QByteArray convertYuvToRgba(const QByteArray& frameData, int format, int width, int height,
                                     const LogSink& log = LogSink());

  // A picture of RGBA bytes (shared, not copied); BGRA and BGRX frames (formats 5, 6) have red
  // and blue swapped into place, BGRX is opaque. Throws kv::Exception when there are fewer than
  // width x height x 4 bytes.
  static QImage createImageFromRgba(const QByteArray& rgba, int width, int height, int format = 10);

  // The conversion of one pixel by the reference formula, in floating point.
  static std::array<uint8_t, 3> referenceYuvToRgb(int y, int u, int v);
  // The same pixel as the integer conversion gives it.
  static std::array<uint8_t, 3> yuvToRgb(int y, int u, int v);

  // Threads that share one frame (bands of the picture), the caller's among them; 1 converts on the
  // caller's thread only, 0 (the default) lets the frame's size choose (threadsFor).
  static void setMaxThreads(int threads);
  // The setting, or the most a large frame takes without one: up to kDefaultMaxThreads, never
  // more than the processor has.
  static int maxThreads();

  static constexpr int kDefaultMaxThreads = 4;
  // Threads for a frame of `pixels`: `configured` when it is above 0; otherwise one below
  // 1024x768, where more stop paying off, and from there kDefaultMaxThreads, never more than
  // `processors`.
  static int threadsFor(qsizetype pixels, int configured, int processors);
};

}  // namespace kv
