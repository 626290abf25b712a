#pragma once

// JPEG decoding and encoding with libjpeg-turbo; one codec handle per thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv::media {

struct JpegHeader {
  int width = 0;
  int height = 0;
  int subsampling = 0;  // TJSAMP_*
};

std::optional<JpegHeader> readJpegHeader(const uint8_t* data, size_t size);

// Decodes a JPEG of exactly width x height into packed RGBA (stride width * 4).
bool decodeJpegToRgba(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t dstCapacity);

// A JPEG decoded into its own YUV planes (full range), without colour conversion.
struct JpegPlanes {
  int subsampling = 0;  // TJSAMP_*
  int planeCount = 0;   // 1 for grey, else 3
  std::array<uint8_t*, 3> planes{};
  std::array<int, 3> strides{};
  std::vector<uint8_t> storage;
};
// Decodes a JPEG of exactly width x height; `out` keeps its storage between calls.
bool decodeJpegToPlanes(const uint8_t* data, size_t size, int width, int height, JpegPlanes& out);

// Encodes packed RGBA (stride width * 4) with 4:2:0 chroma.
bool encodeRgbaToJpeg(const uint8_t* rgba, int width, int height, int quality, std::vector<uint8_t>& out);

}  // namespace kv::media
