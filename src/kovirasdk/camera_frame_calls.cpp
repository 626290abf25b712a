/*
 * Fetches camera frames from the SDK plugin, either as a native memory buffer or as a DMA file
 * descriptor. Each call takes its thread's cached bindings, looks up the symbols it still lacks,
 * and turns the native result into an owned buffer, an error code or nothing. The library name is
 * shared under a mutex, and a generation counter tells the threads when their cached symbols are
 * out of date.
 */
#include "kovirasdk/camera_frame_calls.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/platform/channel/plugin_library.h"
#include "core/platform/text_forms.h"
#include "kovirasdk/kovira_sdk_log.h"
#include "kovirasdk/ky_enums.h"

namespace kv {
namespace {

using GetImageFn = uint8_t* (*)(int32_t handleId, int32_t* size, int32_t timeoutMs, int32_t format, int32_t width,
                                int32_t height);
using FreeImageFn = void (*)(uint8_t* buffer);
using GetImageDmaFn = int32_t (*)(int32_t handleId, int32_t* fd, int32_t* status, int32_t timeoutMs);
using ReleaseFdFn = int32_t (*)(int32_t handleId, int32_t fd);

// Guards the string behind libraryName(), which returns a bare reference; hold the lock while
// using it.
std::mutex libraryMutex;
std::string& libraryName() {
  static std::string name = "libkovirasdk_plugin.so";
  return name;
}
// Bumped whenever the library name changes, so workers re-bind without taking the lock per frame.
std::atomic<int> libraryGeneration{0};

// Each worker thread keeps its own bindings, looked up on first use.
struct Bindings {
  // The counter starts at 0, so -1 never matches and a thread's first call always fills in the
  // library name.
  int generation = -1;
  std::string library;
  GetImageFn getImage = nullptr;
  FreeImageFn freeImage = nullptr;
  GetImageDmaFn getImageDma = nullptr;
  ReleaseFdFn releaseFd = nullptr;
};

Bindings& bindings() {
  thread_local Bindings current;
  // The generation is read before the name. If the name changes in between, the thread holds the
  // newer name with the older number and merely binds once more on its next call.
  const int generation = libraryGeneration.load(std::memory_order_acquire);
  if (current.generation != generation) {
    current = Bindings{};
    current.generation = generation;
    current.library = frameLibraryFileName();
  }
  return current;
}

// Caches the symbol in the given slot. A failed lookup raises and leaves the slot null, so the
// next call tries again.
template <class Fn>
Fn lookUp(Bindings& b, Fn& slot, const char* symbol) {
  if (!slot) {
    std::string error;
    slot = PluginLibrary::resolveAs<Fn>(b.library, symbol, &error);
    if (!slot) throw Exception("Failed to look up " + std::string(symbol) + " in " + b.library + ": " + error);
  }
  return slot;
}

}  // namespace

// The source's pointer becomes null, so just one of the two objects frees the native buffer.
CameraImageBuffer::CameraImageBuffer(CameraImageBuffer&& other) noexcept
    : pointer_(std::exchange(other.pointer_, nullptr)), dataSize_(other.dataSize_), free_(other.free_) {}

CameraImageBuffer& CameraImageBuffer::operator=(CameraImageBuffer&& other) noexcept {
  if (this != &other) {
    free();
    pointer_ = std::exchange(other.pointer_, nullptr);
    dataSize_ = other.dataSize_;
    free_ = other.free_;
  }
  return *this;
}

// Clears the pointer before freeing, so a second call does nothing. Error results carry a null
// pointer and free nothing.
void CameraImageBuffer::free() {
  uint8_t* pointer = std::exchange(pointer_, nullptr);
  if (pointer && free_) free_(pointer);
}

// Upper bound for a frame's bytes, or nullopt when the size is not positive or the format has no
// bound. The arithmetic is 64-bit so that large dimensions do not overflow.
std::optional<int64_t> maxFrameByteCount(int formatCode, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  switch (kyImageFormatFromValue(formatCode)) {
    case KyImageFormat::yuy2:
    case KyImageFormat::uyvy:
    case KyImageFormat::rgb16:
      return pixels * 2;
    case KyImageFormat::nv12:
      // A full-size brightness plane plus two bytes per 2x2 block, with odd sizes rounded up:
      // 1920x1080 gives 2073600 + 2 * (960 * 540) = 3110400, and 3x3 gives 9 + 2 * (2 * 2) = 17.
      return pixels + 2 * (((width + 1) / 2) * static_cast<int64_t>((height + 1) / 2));
    case KyImageFormat::bgr:
    case KyImageFormat::rgb:
      return pixels * 3;
    case KyImageFormat::bgra:
    case KyImageFormat::bgrx:
      return pixels * 4;
    case KyImageFormat::mjpg:
      // A compressed frame; no real JPEG of this size comes near 4 bytes per pixel.
      return pixels * 4 + 65536;
    case KyImageFormat::none:
      break;
  }
  return std::nullopt;
}

std::optional<CameraImageBuffer> getCameraImageBuffer(int handleId, int formatCode, int width, int height) {
  Bindings& b = bindings();
  // Both symbols are resolved before the capture, so a missing free function raises before there
  // is a buffer to give back.
  GetImageFn getImage = lookUp(b, b.getImage, "getImageFromCamera");
  FreeImageFn freeImage = lookUp(b, b.freeImage, "freeImageBuffer");

  int32_t size = 0;
  uint8_t* pointer = getImage(handleId, &size, kFrameCallTimeoutMs, formatCode, width, height);
  if (size < 0) {
    // An SDK error code; a pointer given along with it is not ours to use.
    return CameraImageBuffer(nullptr, size, freeImage);
  }
  if (pointer == nullptr || size == 0) return std::nullopt;
  // Without a limit the size goes unchecked. With one, a larger frame is freed here and reported
  // as a mismatch code: a 640x480 bgr frame may have up to 921600 bytes, and 921601 is refused.
  if (auto limit = maxFrameByteCount(formatCode, width, height); limit && size > *limit) {
    freeImage(pointer);
    LogData data = LogData::object();
    data["handleId"] = handleId;
    data["dataSize"] = size;
    data["maxDataSize"] = *limit;
    kovirasdkLog(LogLevel::error, "Frame larger than its format allows", std::nullopt, data);
    return CameraImageBuffer(nullptr, kFrameSizeMismatchCode, freeImage);
  }
  return CameraImageBuffer(pointer, size, freeImage);
}

CameraImageDMAResult getCameraImageDMABuffer(int handleId) {
  Bindings& b = bindings();
  GetImageDmaFn getImageDma = lookUp(b, b.getImageDma, "getImageDMAFromCamera");
  int32_t fd = 0;
  int32_t status = 0;
  const int32_t result = getImageDma(handleId, &fd, &status, kFrameCallTimeoutMs);
  // The native status is passed on even when there is no descriptor, so the caller can still see
  // why.
  if (result != 0 || fd < 0) return CameraImageDMAResult{std::nullopt, status};
  return CameraImageDMAResult{fd, status};
}

// Does not let a failed lookup escape: it is logged and returned as -1. Otherwise the native
// result is returned unchanged.
int releaseDMABuffer(int handleId, int fd) {
  try {
    Bindings& b = bindings();
    ReleaseFdFn releaseFd = lookUp(b, b.releaseFd, "releaseImageFd");
    return releaseFd(handleId, fd);
  } catch (...) {
    LogData data = LogData::object();
    data["handleId"] = handleId;
    data["dmaFd"] = fd;
    kovirasdkLog(LogLevel::error, "Failed to release DMA buffer", errorText(std::current_exception()), data);
    return -1;
  }
}

std::string frameLibraryFileName() {
  std::lock_guard lock(libraryMutex);
  return libraryName();
}

void setFrameLibraryFileNameForTesting(const std::string& fileName) {
  std::lock_guard lock(libraryMutex);
  libraryName() = fileName;
  // Raised after the name is stored and with release order, so a thread that sees the new number
  // also reads the new name.
  libraryGeneration.fetch_add(1, std::memory_order_release);
}

}  // namespace kv
