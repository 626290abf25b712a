#pragma once

// Image file encoders for packed RGBA pictures (stride width * 4).
#include <cstdint>
#include <vector>

namespace kv {

// 24-bit bottom-up BMP.
bool encodeBmp(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);
// 8-bit RGB PNG (alpha dropped: camera pictures are opaque), deflated with zlib.
bool encodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);
bool encodeJpg(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);

}  // namespace kv
