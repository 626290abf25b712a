// libpxpconverter_plugin.so: convertDmaToRgba maps a frame descriptor (which stays open) and
// writes its RGBA picture into the caller's buffer.
#include <cstddef>
#include <cstdint>

#include "frame_format.h"
#include "kv_channel_server.h"
#include "mapped_descriptor.h"
#include "rgba_converter.h"

// Returns the bytes written (width * height * 4), or 0 when the descriptor, size, format or
// content is unusable or `capacity` is too small; never writes more than `capacity`.
KV_EXPORT size_t convertDmaToRgba(int32_t fd, int32_t width, int32_t height, int32_t format, uint8_t* out,
                                  size_t capacity, int32_t fps) {
  (void)fps;
  if (!out || !kv::media::validDimensions(width, height)) return 0;
  const size_t needed = kv::media::rgbaByteCount(width, height);
  if (capacity < needed) return 0;
  auto mapping = kv::media::MappedDescriptor::map(fd);
  if (!mapping) return 0;
  auto byteCount = mapping->frameByteCount(format, width, height);
  if (!byteCount) return 0;
  if (!kv::media::convertToRgba(mapping->data(), *byteCount, width, height, format, out, capacity)) return 0;
  return needed;
}
