#include "image_encoders.h"

#include <libyuv.h>
#include <zlib.h>

#include <cstring>
#include <limits>

#include "jpeg_codec.h"

namespace kv {

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void pngChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
  put32be(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0L, out.data() + start, uInt(size + 4));
  put32be(out, uint32_t(crc));
}

}  // namespace

bool encodeBmp(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out) {
  const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
  const size_t pixelBytes = rowBytes * size_t(height);
  const size_t headerBytes = 14 + 40;
  if (pixelBytes + headerBytes > std::numeric_limits<uint32_t>::max()) return false;
  out.assign(headerBytes + pixelBytes, 0);
  uint8_t* h = out.data();
  h[0] = 'B', h[1] = 'M';
  put32(h + 2, uint32_t(out.size()));
  put32(h + 10, uint32_t(headerBytes));
  put32(h + 14, 40);
  put32(h + 18, uint32_t(width));
  put32(h + 22, uint32_t(height));  // positive: bottom-up rows
  put16(h + 26, 1);
  put16(h + 28, 24);
  put32(h + 34, uint32_t(pixelBytes));
  put32(h + 38, 2835);  // 72 dpi
  put32(h + 42, 2835);
  // libyuv's ARGBToRAW swaps bytes 0 and 2: R, G, B, A in gives B, G, R out. A negative height
  // writes the rows bottom-up.
  return libyuv::ARGBToRAW(rgba, width * 4, out.data() + headerBytes, int(rowBytes), width, -height) == 0;
}

bool encodePng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out) {
  const size_t rowBytes = size_t(width) * 3;
  if (rowBytes + 1 > std::numeric_limits<uInt>::max()) return false;
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return false;
  // Rows are filtered and deflated one at a time: only the compressed picture is kept.
  std::vector<uint8_t> idat;
  std::vector<uint8_t> rgb(rowBytes), row(rowBytes + 1), chunk(256 * 1024);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    // libyuv's ARGBToRGB24 keeps bytes 0..2 in order: R, G, B.
    libyuv::ARGBToRGB24(rgba + size_t(y) * width * 4, width * 4, rgb.data(), int(rowBytes), width, 1);
    // Filter type 1 (Sub): each byte minus the same byte of the pixel on the left.
    row[0] = 1;
    std::memcpy(row.data() + 1, rgb.data(), 3);
    for (size_t i = 3; i < rowBytes; ++i) row[1 + i] = uint8_t(rgb[i] - rgb[i - 3]);
    stream.next_in = row.data();
    stream.avail_in = uInt(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      stream.next_out = chunk.data();
      stream.avail_out = uInt(chunk.size());
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) {
        ok = false;
        break;
      }
      idat.insert(idat.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }
  deflateEnd(&stream);
  if (!ok || idat.size() > 0x7FFFFFFF) return false;

  out.clear();
  out.reserve(idat.size() + 64);
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), signature, signature + 8);
  uint8_t header[13] = {};
  header[0] = uint8_t(uint32_t(width) >> 24), header[1] = uint8_t(width >> 16), header[2] = uint8_t(width >> 8),
  header[3] = uint8_t(width);
  header[4] = uint8_t(uint32_t(height) >> 24), header[5] = uint8_t(height >> 16), header[6] = uint8_t(height >> 8),
  header[7] = uint8_t(height);
  header[8] = 8;  // bit depth
  header[9] = 2;  // colour type RGB
  pngChunk(out, "IHDR", header, sizeof header);
  pngChunk(out, "IDAT", idat.data(), idat.size());
  pngChunk(out, "IEND", nullptr, 0);
  return true;
}

bool encodeJpg(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out) {
  return media::encodeRgbaToJpeg(rgba, width, height, 92, out);
}

}  // namespace kv
