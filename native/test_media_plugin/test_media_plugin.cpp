// The per-frame symbols of the media plugins, each recording its last arguments and answering
// with a result the test sets (kvtest_media_* control calls).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kv_channel_server.h"

namespace {

// The arguments are those of the latest call, while the count grows until kvtest_media_reset.
struct Record {
  std::vector<std::int64_t> arguments;
  int calls = 0;
};

// One mutex guards both maps; the accessors below don't lock, so their callers must hold it.
std::mutex& stateMutex() {
  static std::mutex mutex;
  return mutex;
}
// Never freed, so a thread still calling in while the process exits finds the map intact.
std::map<std::string, Record>& records() {
  static auto* map = new std::map<std::string, Record>();
  return *map;
}
std::map<std::string, std::int64_t>& results() {
  static auto* map = new std::map<std::string, std::int64_t>();
  return *map;
}

// Stores the call and picks its answer under one lock, so a reset or a new result can't fall
// between the two. With 7 set for a symbol the answer is 7 on each call until it is changed or
// reset; with nothing set it is the fallback.
std::int64_t note(const std::string& symbol, std::vector<std::int64_t> arguments, std::int64_t fallback) {
  std::lock_guard lock(stateMutex());
  Record& record = records()[symbol];
  record.arguments = std::move(arguments);
  ++record.calls;
  auto it = results().find(symbol);
  return it == results().end() ? fallback : it->second;
}

// -1 lies outside the byte range 0 to 255, so absent or empty data can't be mistaken for a real
// first byte.
std::int64_t firstByte(const std::uint8_t* data, std::int32_t length) { return data && length > 0 ? data[0] : -1; }

}  // namespace

KV_EXPORT void kvtest_media_reset() {
  std::lock_guard lock(stateMutex());
  records().clear();
  results().clear();
}

// The name must match the string passed to note exactly; a later value replaces the earlier one. A
// null symbol is not allowed, as it becomes a std::string key.
KV_EXPORT void kvtest_media_set_result(const char* symbol, std::int64_t result) {
  std::lock_guard lock(stateMutex());
  results()[symbol] = result;
}

// Number of calls of `symbol`; its last arguments go to `out` (at most `capacity`).
KV_EXPORT int kvtest_media_last_call(const char* symbol, std::int64_t* out, int capacity) {
  std::lock_guard lock(stateMutex());
  auto it = records().find(symbol);
  // A symbol not called since the last reset leaves `out` untouched.
  if (it == records().end()) return 0;
  // With five arguments recorded and a capacity of 3, the first three are copied. The return value
  // is still the call count, so the caller has to know how many arguments the symbol records.
  for (int i = 0; i < capacity && i < static_cast<int>(it->second.arguments.size()); ++i) {
    out[i] = it->second.arguments[i];
  }
  return it->second.calls;
}

KV_EXPORT std::int64_t createTextureForCamera(std::int32_t cameraId, std::int32_t width, std::int32_t height) {
  return note("createTextureForCamera", {cameraId, width, height}, 0);
}

// Arguments recorded: camera id, first byte, byte count, width, height, format.
KV_EXPORT void uploadFrameBufferForCamera(std::int32_t cameraId, const std::uint8_t* data, std::int32_t length,
                                          std::int32_t width, std::int32_t height, std::int32_t format) {
  note("uploadFrameBufferForCamera", {cameraId, firstByte(data, length), length, width, height, format}, 0);
}

KV_EXPORT void uploadFrameDMABufferForCamera(std::int32_t cameraId, std::int32_t fd, std::int32_t width,
                                             std::int32_t height, std::int32_t format) {
  // The descriptor is recorded as a plain number and is neither read nor closed.
  note("uploadFrameDMABufferForCamera", {cameraId, fd, width, height, format}, 0);
}

KV_EXPORT std::int32_t captureImageBuffer(const std::uint8_t* data, std::int32_t length, std::int32_t width,
                                          std::int32_t height, std::int32_t format) {
  // Results are kept as 64-bit values, so one meant for this function has to fit in 32 bits.
  return static_cast<std::int32_t>(
      note("captureImageBuffer", {firstByte(data, length), length, width, height, format}, 0));
}

KV_EXPORT std::int32_t setImageFormatPreference(std::int32_t format) {
  return static_cast<std::int32_t>(note("setImageFormatPreference", {format}, 0));
}

KV_EXPORT std::int32_t addVideoFrameBuffer(const std::uint8_t* data, std::int32_t length, std::int32_t width,
                                           std::int32_t height, std::int32_t format) {
  return static_cast<std::int32_t>(
      note("addVideoFrameBuffer", {firstByte(data, length), length, width, height, format}, 0));
}

KV_EXPORT std::int32_t setVideoEncodingPreference(std::int32_t encoding) {
  return static_cast<std::int32_t>(note("setVideoEncodingPreference", {encoding}, 0));
}

// Fills the output with 0x5A and answers the capacity unless a result is set.
// Arguments recorded: fd, width, height, format, capacity, fps.
KV_EXPORT std::size_t convertDmaToRgba(std::int32_t fd, std::int32_t width, std::int32_t height, std::int32_t format,
                                       std::uint8_t* output, std::size_t capacity, std::int32_t fps) {
  const std::int64_t result =
      note("convertDmaToRgba", {fd, width, height, format, static_cast<std::int64_t>(capacity), fps},
           static_cast<std::int64_t>(capacity));
  // The fill covers the full capacity whatever result is set, so `output` must really have that
  // much room.
  if (output) std::memset(output, 0x5A, capacity);
  return static_cast<std::size_t>(result);
}
