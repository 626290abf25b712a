#pragma once

// Read-only mapping of a frame descriptor (a memfd or dma-buf). The descriptor stays open:
// its owner releases it.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv::media {

class MappedDescriptor {
 public:
  // Maps the whole descriptor; nothing when it is invalid, empty or cannot be mapped.
  static std::optional<MappedDescriptor> map(int fd);

  MappedDescriptor(MappedDescriptor&& other) noexcept;
  MappedDescriptor& operator=(MappedDescriptor&& other) noexcept;
  MappedDescriptor(const MappedDescriptor&) = delete;
  MappedDescriptor& operator=(const MappedDescriptor&) = delete;
  ~MappedDescriptor();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // The bytes of a frame held at the start of the mapping: the exact count of an uncompressed
  // frame when the mapping holds it, else (MJPG) the mapping up to the compressed bound.
  std::optional<size_t> frameByteCount(int32_t format, int32_t width, int32_t height) const;

 private:
  MappedDescriptor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void release();
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kv::media
