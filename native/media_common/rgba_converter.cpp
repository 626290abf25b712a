#include "rgba_converter.h"

#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame_format.h"
#include "jpeg_codec.h"

namespace kv::media {

namespace {

// Packed 4:2:2 is split into planes a band of rows at a time, so the planes stay in cache.
constexpr int kBandRows = 16;

struct Scratch {
  std::vector<uint8_t> y, u, v, opaque;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

using SplitFn = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int, int);

// libyuv's "ABGR" is R, G, B, A in memory. Passing V for U with the mirrored (YVU) matrix makes
// the ARGB kernels write that order.
bool packed422ToRgba(SplitFn split, const uint8_t* src, int width, int height, uint8_t* dst) {
  const int srcStride = (width + 1) / 2 * 4;
  const int chromaWidth = (width + 1) / 2;
  Scratch& s = scratch();
  s.y.resize(size_t(width) * kBandRows);
  s.u.resize(size_t(chromaWidth) * kBandRows);
  s.v.resize(size_t(chromaWidth) * kBandRows);
  for (int row = 0; row < height; row += kBandRows) {
    const int rows = std::min(kBandRows, height - row);
    const uint8_t* in = src + size_t(row) * srcStride;
    if (split(in, srcStride, s.y.data(), width, s.u.data(), chromaWidth, s.v.data(), chromaWidth, width, rows) != 0) {
      return false;
    }
    uint8_t* out = dst + size_t(row) * width * 4;
    if (libyuv::I422ToARGBMatrix(s.y.data(), width, s.v.data(), chromaWidth, s.u.data(), chromaWidth, out, width * 4,
                                 &libyuv::kYvuJPEGConstants, width, rows) != 0) {
      return false;
    }
  }
  return true;
}

bool nv12ToRgba(const uint8_t* src, int width, int height, uint8_t* dst) {
  const uint8_t* uv = src + size_t(width) * height;
  const int uvStride = (width + 1) / 2 * 2;
  // NV21's kernel with the mirrored matrix reads NV12's U, V pairs and writes R, G, B, A.
  return libyuv::NV21ToARGBMatrix(src, width, uv, uvStride, dst, width * 4, &libyuv::kYvuJPEGConstants, width,
                                  height) == 0;
}

void makeOpaque(uint8_t* dst, int width, int height) {
  Scratch& s = scratch();
  if (s.opaque.size() < size_t(width)) s.opaque.assign(size_t(width), 0xFF);
  // Source stride 0: the same row of 0xFF serves every row.
  libyuv::ARGBCopyYToAlpha(s.opaque.data(), 0, dst, width * 4, width, height);
}

}  // namespace

bool convertToRgba(const uint8_t* src, size_t size, int32_t width, int32_t height, int32_t format, uint8_t* dst,
                   size_t dstCapacity) {
  if (!src || !dst || !isKnownFormat(format) || !validDimensions(width, height)) return false;
  if (dstCapacity < rgbaByteCount(width, height)) return false;
  if (!acceptableByteCount(format, width, height, size)) return false;
  const int rgbaStride = width * 4;
  switch (format) {
    case kYuy2:
      return packed422ToRgba(libyuv::YUY2ToI422, src, width, height, dst);
    case kUyvy:
      return packed422ToRgba(libyuv::UYVYToI422, src, width, height, dst);
    case kNv12:
      return nv12ToRgba(src, width, height, dst);
    case kMjpg:
      return decodeJpegToRgba(src, size, width, height, dst, dstCapacity);
    case kBgra:
      return libyuv::ARGBToABGR(src, rgbaStride, dst, rgbaStride, width, height) == 0;
    case kBgrx:
      if (libyuv::ARGBToABGR(src, rgbaStride, dst, rgbaStride, width, height) != 0) return false;
      makeOpaque(dst, width, height);
      return true;
    case kBgr:
      // libyuv's "RAW" reads R, G, B; fed B, G, R it writes R, G, B, A.
      return libyuv::RAWToARGB(src, width * 3, dst, rgbaStride, width, height) == 0;
    case kRgb:
      // libyuv's "RGB24" reads B, G, R; fed R, G, B it writes R, G, B, A.
      return libyuv::RGB24ToARGB(src, width * 3, dst, rgbaStride, width, height) == 0;
    case kRgb565:
      if (libyuv::RGB565ToARGB(src, width * 2, dst, rgbaStride, width, height) != 0) return false;
      return libyuv::ARGBToABGR(dst, rgbaStride, dst, rgbaStride, width, height) == 0;
    case kRgba:
      std::memcpy(dst, src, rgbaByteCount(width, height));
      return true;
    default:
      return false;
  }
}

}  // namespace kv::media
