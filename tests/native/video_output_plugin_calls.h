/*
 * Turns names exported by one plugin library into typed function pointers. Creating the struct
 * with defaults runs its member initializers in declaration order, each passing a name and a
 * pointer type through the same lookup. The first failed lookup throws out of that creation, so no
 * half-filled object is left and callers need no null checks.
 */
#pragma once

// The calls of our stand-in libvideo_output_plugin.so that tests and benchmarks make directly,
// resolved once per object; a missing symbol throws with the loader's message.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/platform/channel/plugin_library.h"
#include "kv_video_output_host.h"

namespace kvtest {

struct VideoOutputPluginCalls {
  static constexpr const char* kLibrary = "libvideo_output_plugin.so";
  using Create = int64_t (*)(int32_t, int32_t, int32_t);
  using Upload = void (*)(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
  using UploadDma = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);

  // Fn is the caller's claim: a symbol name carries no signature, so a wrong type still resolves
  // and goes wrong only when called.
  template <class Fn>
  static Fn symbol(const char* name) {
    std::string error;
    auto fn = kv::PluginLibrary::resolveAs<Fn>(kLibrary, name, &error);
    // The exception keeps its own copy of the text, so the message outlives the local string.
    if (!fn) throw std::runtime_error(error);
    return fn;
  }

  Create create = symbol<Create>("createTextureForCamera");
  Upload upload = symbol<Upload>("uploadFrameBufferForCamera");
  UploadDma uploadDma = symbol<UploadDma>("uploadFrameDMABufferForCamera");
  // From here on, type and symbol name both come from the host header, unlike the three spelled
  // out above.
  KvVideoOutputFrameInfoFn info = symbol<KvVideoOutputFrameInfoFn>(KV_VIDEO_OUTPUT_FRAME_INFO_SYMBOL);
  KvVideoOutputAcquireFrameFn acquire = symbol<KvVideoOutputAcquireFrameFn>(KV_VIDEO_OUTPUT_ACQUIRE_FRAME_SYMBOL);
  KvVideoOutputReleaseFrameFn release = symbol<KvVideoOutputReleaseFrameFn>(KV_VIDEO_OUTPUT_RELEASE_FRAME_SYMBOL);
  KvVideoOutputCopyFrameFn copy = symbol<KvVideoOutputCopyFrameFn>(KV_VIDEO_OUTPUT_COPY_FRAME_SYMBOL);
  KvVideoOutputAddFrameListenerFn addListener =
      symbol<KvVideoOutputAddFrameListenerFn>(KV_VIDEO_OUTPUT_ADD_FRAME_LISTENER_SYMBOL);
  KvVideoOutputRemoveFrameListenerFn removeListener =
      symbol<KvVideoOutputRemoveFrameListenerFn>(KV_VIDEO_OUTPUT_REMOVE_FRAME_LISTENER_SYMBOL);
  KvVideoOutputSetScaledSizeFn setScaledSize =
      symbol<KvVideoOutputSetScaledSizeFn>(KV_VIDEO_OUTPUT_SET_SCALED_SIZE_SYMBOL);
  KvVideoOutputAcquireScaledFrameFn acquireScaled =
      symbol<KvVideoOutputAcquireScaledFrameFn>(KV_VIDEO_OUTPUT_ACQUIRE_SCALED_FRAME_SYMBOL);
};

}  // namespace kvtest
