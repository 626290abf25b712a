/*
 * Works out how many bytes a frame of a given format and size takes, and checks a delivered frame
 * against that. Each size calculation passes through validDimensions first, whose limits keep the
 * products small enough for size_t.
 */
#include "frame_format.h"

namespace kv::media {

bool isKnownFormat(int32_t format) { return format >= kYuy2 && format <= kRgba; }

bool validDimensions(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return false;
  // The sides alone are not enough: 16384x4096 just reaches the limit, 16384x4097 exceeds it.
  return size_t(width) * size_t(height) <= kMaxPixels;
}

std::optional<size_t> uncompressedByteCount(int32_t format, int32_t width, int32_t height) {
  if (!validDimensions(width, height)) return std::nullopt;
  const size_t w = size_t(width), h = size_t(height);
  switch (format) {
    case kYuy2:
    case kUyvy:
      // Two pixels share four bytes, so an odd width is rounded up: width 5 takes 12 bytes a row.
      return (w + 1) / 2 * 4 * h;
    case kNv12:
      // Chroma rounds up both ways: 5x3 needs 15 + 6 * 2 = 27 bytes.
      return w * h + (w + 1) / 2 * 2 * ((h + 1) / 2);
    case kBgra:
    case kBgrx:
    case kRgba:
      return w * h * 4;
    case kBgr:
    case kRgb:
      return w * h * 3;
    case kRgb565:
      return w * h * 2;
    default:
      return std::nullopt;
  }
}

size_t maxCompressedByteCount(int32_t width, int32_t height) {
  if (!validDimensions(width, height)) return 0;
  return size_t(width) * size_t(height) * 4 + 1024 * 1024;
}

bool acceptableByteCount(int32_t format, int32_t width, int32_t height, size_t byteCount) {
  if (format == kMjpg) {
    return validDimensions(width, height) && byteCount >= 4 && byteCount <= maxCompressedByteCount(width, height);
  }
  auto expected = uncompressedByteCount(format, width, height);
  // An empty result, from a bad size or unknown format, counts as not acceptable.
  return expected && *expected == byteCount;
}

}  // namespace kv::media
