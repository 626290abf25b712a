#pragma once

// Frame formats of the camera SDK (by code) and the byte counts they need.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv::media {

// Names give the byte order in memory.
enum FrameFormat : int32_t {
  kYuy2 = 1,
  kUyvy = 2,
  kNv12 = 3,
  kMjpg = 4,
  kBgra = 5,
  kBgrx = 6,
  kBgr = 7,
  kRgb565 = 8,
  kRgb = 9,
  kRgba = 10,
};

constexpr int32_t kMaxDimension = 16384;
constexpr size_t kMaxPixels = size_t(8192) * 8192;

bool isKnownFormat(int32_t format);
// Width and height in 1..kMaxDimension with at most kMaxPixels pixels.
bool validDimensions(int32_t width, int32_t height);

// Exact byte count of an uncompressed frame; nothing for MJPG, unknown formats or bad sizes.
std::optional<size_t> uncompressedByteCount(int32_t format, int32_t width, int32_t height);
// Largest MJPG frame accepted for a size (a generous bound above any real encoder's output).
size_t maxCompressedByteCount(int32_t width, int32_t height);

// Whether a frame of `byteCount` bytes is acceptable for its size and format: exact for
// uncompressed formats, at most maxCompressedByteCount for MJPG.
bool acceptableByteCount(int32_t format, int32_t width, int32_t height, size_t byteCount);

inline size_t rgbaByteCount(int32_t width, int32_t height) { return size_t(width) * size_t(height) * 4; }

}  // namespace kv::media
