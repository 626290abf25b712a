#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kv {

class PluginLibraryName;

// Client of the DMA converter (libpxpconverter_plugin.so): turns a DMA buffer descriptor into
// RGBA bytes in a pooled output buffer. One converter per worker thread; not thread-safe itself.
class Pxpconverter {
 public:
  static constexpr const char* kLibraryFileName = "libpxpconverter_plugin.so";
  // At most this many output buffers (one per byte size) are kept.
  static constexpr std::size_t kMaxPooledBuffers = 4;

  // The native call: descriptor, width, height, format, output, output capacity, fps -> bytes written.
  using ConvertFn = std::size_t (*)(std::int32_t fd, std::int32_t width, std::int32_t height, std::int32_t format,
                                    std::uint8_t* output, std::size_t capacity, std::int32_t fps);

  // Converts through the library's "convertDmaToRgba" symbol.
  Pxpconverter();
  // Converts through `convert` (tests).
  explicit Pxpconverter(ConvertFn convert);

  // The RGBA bytes (width x height x 4 at most), or nothing when the conversion failed or the
  // native side claims more bytes than the buffer holds. The view points into the pool: it stays
  // valid until the next conversion of the same size or the buffer's eviction.
  // Raises kv::Exception when the library or its symbol is missing.
  std::optional<std::span<const std::uint8_t>> convert(int fd, int width, int height, int format, int fps);

  // Byte sizes of the pooled buffers, smallest first.
  std::vector<std::size_t> pooledCapacities() const;
  // The pooled buffer of `capacity` bytes, or nullptr.
  const std::uint8_t* pooledBuffer(std::size_t capacity) const;

  // Converts with the calling thread's own converter (its pool lives as long as the thread).
  static std::optional<std::span<const std::uint8_t>> convertDmaToRgba(int fd, int width, int height, int format,
                                                                       int fps);

  // The library the symbol is taken from (tests point it elsewhere).
  static PluginLibraryName& library();

 private:
  std::uint8_t* bufferOf(std::size_t capacity);

  ConvertFn convert_ = nullptr;
  std::map<std::size_t, std::unique_ptr<std::uint8_t[]>> pool_;
};

}  // namespace kv
