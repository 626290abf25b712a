/*
 * Turns a DMA buffer descriptor into RGBA bytes by calling a function looked up in a plugin
 * library, with the output going to a buffer pooled by byte size. A conversion picks the function,
 * takes a buffer of width x height x 4 bytes and returns a view of the bytes written. The static
 * entry point gives each thread its own converter, so those pools are not shared and need no lock.
 */
#include "pxpconverter/pxpconverter.h"

#include "video_output/plugin_symbol.h"

namespace kv {

namespace {
PluginSymbol<Pxpconverter::ConvertFn>& convertSymbol() {
  static auto* symbol = new PluginSymbol<Pxpconverter::ConvertFn>(Pxpconverter::library(), "convertDmaToRgba");
  return *symbol;
}
}  // namespace

PluginLibraryName& Pxpconverter::library() {
  static auto* name = new PluginLibraryName(kLibraryFileName);
  return *name;
}

Pxpconverter::Pxpconverter() = default;

Pxpconverter::Pxpconverter(ConvertFn convert) : convert_(convert) {}

std::optional<std::span<const std::uint8_t>> Pxpconverter::convert(int fd, int width, int height, int format, int fps) {
  if (width <= 0 || height <= 0) return std::nullopt;
  ConvertFn convert = convert_ ? convert_ : convertSymbol().require();
  // Widened before multiplying, because the product can exceed an int: 1920 x 1080 x 4 is 8294400,
  // but 40000 x 40000 x 4 is 6400000000.
  const std::size_t capacity = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  std::uint8_t* buffer = bufferOf(capacity);
  const std::size_t written = convert(fd, width, height, format, buffer, capacity, fps);
  if (written == 0 || written > capacity) return std::nullopt;
  return std::span<const std::uint8_t>(buffer, written);
}

std::uint8_t* Pxpconverter::bufferOf(std::size_t capacity) {
  if (auto it = pool_.find(capacity); it != pool_.end()) return it->second.get();
  // The map is ordered by size, so begin() is the smallest buffer, not the oldest; a view into it
  // ends here.
  if (pool_.size() >= kMaxPooledBuffers) pool_.erase(pool_.begin());
  auto buffer = std::make_unique<std::uint8_t[]>(capacity);  // zero-filled
  std::uint8_t* address = buffer.get();
  pool_.emplace(capacity, std::move(buffer));
  return address;
}

std::vector<std::size_t> Pxpconverter::pooledCapacities() const {
  std::vector<std::size_t> capacities;
  for (const auto& entry : pool_) capacities.push_back(entry.first);
  return capacities;
}

const std::uint8_t* Pxpconverter::pooledBuffer(std::size_t capacity) const {
  auto it = pool_.find(capacity);
  return it == pool_.end() ? nullptr : it->second.get();
}

std::optional<std::span<const std::uint8_t>> Pxpconverter::convertDmaToRgba(int fd, int width, int height, int format,
                                                                            int fps) {
  thread_local Pxpconverter converter;
  return converter.convert(fd, width, height, format, fps);
}

}  // namespace kv
