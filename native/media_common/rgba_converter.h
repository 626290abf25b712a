#pragma once

// Converts camera frames to packed RGBA (R, G, B, A bytes; stride width * 4). YUV frames are
// read as full-range BT.601, the range cameras and JPEG use.
#include <cstddef>
#include <cstdint>

namespace kv::media {

// Converts one frame into `dst`. Refuses (returns false) an unknown format, a bad size, a byte
// count that does not fit the size and format (see acceptableByteCount), a destination smaller
// than width * height * 4, and an MJPG frame that does not decode to exactly width x height.
// Never reads more than `size` source bytes nor writes more than width * height * 4 bytes.
bool convertToRgba(const uint8_t* src, size_t size, int32_t width, int32_t height, int32_t format, uint8_t* dst,
                   size_t dstCapacity);

}  // namespace kv::media
