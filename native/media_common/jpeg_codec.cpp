/*
 * Wraps TurboJPEG for reading headers, decoding to RGBA or separate planes, and encoding RGBA.
 * Both decoders first go through readJpegHeader, which checks the input and handle, and refuse a
 * picture whose size differs from what the caller expects. Compressor and decompressor handles are
 * created on first use in each thread and reused, so calls need no lock.
 */
#include "jpeg_codec.h"

#include <turbojpeg.h>

#include <limits>

namespace kv::media {

namespace {

// Owns the handle and cannot be copied, since two owners would destroy it twice.
struct Handle {
  tjhandle value;
  explicit Handle(tjhandle h) : value(h) {}
  ~Handle() {
    if (value) tjDestroy(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Returns null if the library could not create a handle; callers check for that directly or
// through readJpegHeader.
tjhandle decompressor() {
  thread_local Handle handle(tjInitDecompress());
  return handle.value;
}

tjhandle compressor() {
  thread_local Handle handle(tjInitCompress());
  return handle.value;
}

// Matters where unsigned long is narrower than size_t, as on 64-bit Windows: the casts to unsigned
// long would cut off a larger size.
bool fitsUnsignedLong(size_t size) { return size <= std::numeric_limits<unsigned long>::max(); }

// A decode that finished with only a warning (for example a truncated scan) still filled the picture.
bool decodeSucceeded(tjhandle handle, int status) { return status == 0 || tjGetErrorCode(handle) == TJERR_WARNING; }

}  // namespace

std::optional<JpegHeader> readJpegHeader(const uint8_t* data, size_t size) {
  tjhandle handle = decompressor();
  if (!handle || !data || size < 4 || !fitsUnsignedLong(size)) return std::nullopt;
  JpegHeader header;
  int colorspace = 0;
  // Stricter than the decoders: any non-zero status, even a warning, rejects the header.
  if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &header.width, &header.height,
                          &header.subsampling, &colorspace) != 0) {
    return std::nullopt;
  }
  return header;
}

bool decodeJpegToRgba(const uint8_t* data, size_t size, int width, int height, uint8_t* dst, size_t dstCapacity) {
  auto header = readJpegHeader(data, size);
  if (!header || header->width != width || header->height != height) return false;
  // Must come before decoding, which writes the full picture: 640x480 needs 1228800 bytes.
  if (dstCapacity < size_t(width) * size_t(height) * 4) return false;
  tjhandle handle = decompressor();
  int status =
      tjDecompress2(handle, data, static_cast<unsigned long>(size), dst, width, width * 4, height, TJPF_RGBA, 0);
  return decodeSucceeded(handle, status);
}

bool decodeJpegToPlanes(const uint8_t* data, size_t size, int width, int height, JpegPlanes& out) {
  auto header = readJpegHeader(data, size);
  if (!header || header->width != width || header->height != height) return false;
  const int subsampling = header->subsampling;
  const int planeCount = subsampling == TJSAMP_GRAY ? 1 : 3;
  std::array<size_t, 3> offsets{};
  size_t total = 0;
  for (int i = 0; i < planeCount; ++i) {
    // The library rounds planes up to whole chroma samples. A 5x3 picture in 4:2:0 gets a 6x4 luma
    // plane and two 3x2 chroma planes, so the offsets are 0, 24 and 30 and the total is 36.
    int planeWidth = tjPlaneWidth(i, width, subsampling);
    int planeHeight = tjPlaneHeight(i, height, subsampling);
    if (planeWidth <= 0 || planeHeight <= 0) return false;
    out.strides[i] = planeWidth;
    offsets[i] = total;
    total += size_t(planeWidth) * size_t(planeHeight);
  }
  // Storage only grows, so a run of equal frames allocates once. The plane pointers are set
  // afterwards because resize may move the memory.
  if (out.storage.size() < total) out.storage.resize(total);
  for (int i = 0; i < 3; ++i) out.planes[i] = i < planeCount ? out.storage.data() + offsets[i] : nullptr;
  out.subsampling = subsampling;
  out.planeCount = planeCount;
  tjhandle handle = decompressor();
  int status = tjDecompressToYUVPlanes(handle, data, static_cast<unsigned long>(size), out.planes.data(), width,
                                       out.strides.data(), height, 0);
  return decodeSucceeded(handle, status);
}

bool encodeRgbaToJpeg(const uint8_t* rgba, int width, int height, int quality, std::vector<uint8_t>& out) {
  tjhandle handle = compressor();
  if (!handle || !rgba || width < 1 || height < 1) return false;
  // Null lets the library allocate the result. It is copied into `out` only on success, so a
  // failed call leaves `out` as it was, and the library's buffer is freed either way.
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  int status = tjCompress2(handle, rgba, width, width * 4, height, TJPF_RGBA, &jpeg, &jpegSize, TJSAMP_420, quality,
                           TJFLAG_FASTDCT);
  bool ok = status == 0 && jpeg && jpegSize > 0;
  if (ok) out.assign(jpeg, jpeg + jpegSize);
  if (jpeg) tjFree(jpeg);
  return ok;
}

}  // namespace kv::media
