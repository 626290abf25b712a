#pragma once

// Frame calls into the camera SDK library (libkovirasdk_plugin.so), made by the streaming
// workers on their own threads. Each call blocks for up to kFrameCallTimeoutMs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kv {

inline constexpr int kFrameCallTimeoutMs = 3000;
// The count given for a frame whose byte count exceeds what its format can hold ("Camera buffer corrupted").
inline constexpr int kFrameSizeMismatchCode = -4;

// A frame in a buffer owned by the SDK library: the bytes are read in place and handed back with
// free() exactly once (the destructor frees a buffer that was not freed). Move-only.
class CameraImageBuffer {
 public:
  using FreeFn = void (*)(uint8_t*);

  CameraImageBuffer(uint8_t* pointer, int dataSize, FreeFn freeFn = nullptr)
      : pointer_(pointer), dataSize_(dataSize), free_(freeFn) {}
  CameraImageBuffer(CameraImageBuffer&& other) noexcept;
  CameraImageBuffer& operator=(CameraImageBuffer&& other) noexcept;
  CameraImageBuffer(const CameraImageBuffer&) = delete;
  CameraImageBuffer& operator=(const CameraImageBuffer&) = delete;
  ~CameraImageBuffer() { free(); }

  // The frame bytes, or nullptr (then dataSize() is a negative SDK error code).
  const uint8_t* pointer() const { return pointer_; }
  // The byte count, or a negative SDK error code when pointer() is null.
  int dataSize() const { return dataSize_; }
  bool isNull() const { return pointer_ == nullptr; }

  // Hands the bytes back to the library; does nothing for a null or already freed buffer.
  void free();

 private:
  uint8_t* pointer_;
  int dataSize_;
  FreeFn free_;
};

// A DMA frame: the descriptor (owned by the caller until releaseDMABuffer) and the call's status.
struct CameraImageDMAResult {
  std::optional<int> fd;
  int status = 0;
  bool operator==(const CameraImageDMAResult&) const = default;
};

// The largest byte count a frame of this format and size can have, or nothing when unknown.
std::optional<int64_t> maxFrameByteCount(int formatCode, int width, int height);

// One frame copied into a library buffer: a buffer with bytes, a null buffer with a negative
// error code, or nothing when there was no frame. A byte count larger than the format allows is
// given back to the library and reported as kFrameSizeMismatchCode. Raises kv::Exception when the
// library or its symbols cannot be found.
std::optional<CameraImageBuffer> getCameraImageBuffer(int handleId, int formatCode, int width, int height);

// One DMA frame descriptor. Raises kv::Exception when the library or its symbol cannot be found.
CameraImageDMAResult getCameraImageDMABuffer(int handleId);

// Gives a DMA descriptor back; the library's status, or -1 when the call could not be made.
int releaseDMABuffer(int handleId, int fd);

// The library the frame calls go to ("libkovirasdk_plugin.so"); tests may point them elsewhere.
std::string frameLibraryFileName();
void setFrameLibraryFileNameForTesting(const std::string& fileName);

}  // namespace kv
