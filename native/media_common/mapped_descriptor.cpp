/*
 * Maps a frame descriptor read-only for the life of one object and works out how many of the
 * mapped bytes a frame takes. Control enters through map, which finds the size, maps that much and
 * hands the address to the object; the destructor unmaps it. A move passes the mapping on and
 * empties the source, so two objects never unmap the same address.
 */
#include "mapped_descriptor.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "frame_format.h"

namespace kv::media {

namespace {

// A dma-buf reports no size through fstat; its end offset is its size.
std::optional<size_t> descriptorSize(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  if (info.st_size > 0) return size_t(info.st_size);
  off_t position = lseek(fd, 0, SEEK_CUR);
  off_t end = lseek(fd, 0, SEEK_END);
  // Duplicates of a descriptor share one file offset, so the seek to the end is undone for its
  // other users.
  if (position >= 0) lseek(fd, position, SEEK_SET);
  if (end <= 0) return std::nullopt;
  return size_t(end);
}

}  // namespace

std::optional<MappedDescriptor> MappedDescriptor::map(int fd) {
  if (fd < 0) return std::nullopt;
  auto size = descriptorSize(fd);
  if (!size || *size == 0) return std::nullopt;
  // Populated at once: the whole frame is read right after, and one call beats a fault per page.
  void* address = mmap(nullptr, *size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (address == MAP_FAILED) return std::nullopt;
  return MappedDescriptor(static_cast<const uint8_t*>(address), *size);
}

MappedDescriptor::MappedDescriptor(MappedDescriptor&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedDescriptor& MappedDescriptor::operator=(MappedDescriptor&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first, since overwriting data_ would lose the address munmap needs.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedDescriptor::~MappedDescriptor() { release(); }

void MappedDescriptor::release() {
  if (data_) munmap(const_cast<uint8_t*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

std::optional<size_t> MappedDescriptor::frameByteCount(int32_t format, int32_t width, int32_t height) const {
  if (format == kMjpg) {
    size_t bound = maxCompressedByteCount(width, height);
    if (bound == 0) return std::nullopt;
    // With 900,000 bytes mapped and a bound of 600,000, the answer is 600,000.
    return std::min(size_, bound);
  }
  auto expected = uncompressedByteCount(format, width, height);
  if (!expected || *expected > size_) return std::nullopt;
  return expected;
}

}  // namespace kv::media
