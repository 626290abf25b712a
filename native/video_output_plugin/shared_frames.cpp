#include "shared_frames.h"

#include <dlfcn.h>

#include <atomic>

#include "kv_shared_frame_buffer.h"

namespace kv {

namespace {

struct Functions {
  KvFrameBufferRetainFn retain = nullptr;
  KvFrameBufferReleaseFn release = nullptr;
};

std::atomic<const Functions*> resolved{nullptr};

// The SDK library's functions once it is loaded; it is never loaded from here, so frames of
// any other origin are simply copied.
const Functions* functions() {
  if (const Functions* found = resolved.load(std::memory_order_acquire)) return found;
  void* library = dlopen(KV_FRAME_BUFFER_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto* found = new Functions{reinterpret_cast<KvFrameBufferRetainFn>(dlsym(library, KV_FRAME_BUFFER_RETAIN_SYMBOL)),
                              reinterpret_cast<KvFrameBufferReleaseFn>(dlsym(library, KV_FRAME_BUFFER_RELEASE_SYMBOL))};
  // The library stays loaded for the process's life; this extra reference is never dropped.
  if (!found->retain || !found->release) found->retain = nullptr;
  const Functions* expected = nullptr;
  if (!resolved.compare_exchange_strong(expected, found, std::memory_order_acq_rel)) {
    delete found;
    return expected;
  }
  return found;
}

}  // namespace

FrameHold retainSharedFrame(const uint8_t* data, size_t byteCount) {
  const Functions* fns = functions();
  if (!fns || !fns->retain) return FrameHold::notShared;
  const int result = fns->retain(data, byteCount);
  if (result == 1) return FrameHold::kept;
  return result < 0 ? FrameHold::tooShort : FrameHold::notShared;
}

void releaseSharedFrame(const uint8_t* data) {
  // Only frames kept through retainSharedFrame come here, so the functions are resolved.
  if (const Functions* fns = resolved.load(std::memory_order_acquire); fns && fns->release) fns->release(data);
}

}  // namespace kv
