// Byte frames of the camera SDK library (libkovirasdk_plugin.so) that another native library
// may keep without copying them. A library that is handed a frame's bytes while the
// application still holds the frame (between getImageFromCamera and freeImageBuffer) may add
// itself as a holder; the memory then stays valid and unchanged, even after freeImageBuffer,
// until that holder lets go. The SDK reuses only memory that nobody holds.
//
// Resolve both symbols from the already loaded SDK library (never load it for this). Both are
// thread-safe.
#ifndef KV_SHARED_FRAME_BUFFER_H
#define KV_SHARED_FRAME_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Adds a holder to the frame starting at `data`, whose first `byte_count` bytes are to be kept.
   Returns 1 when held (release it once with the release function), 0 when `data` is not the
   start of a frame the application holds now (keep a copy instead), and -1 when it is such a
   frame but holds fewer than `byte_count` bytes (the bytes must not be read). */
typedef int (*KvFrameBufferRetainFn)(const uint8_t* data, size_t byte_count);
/* Lets go of a frame held with the retain function. */
typedef void (*KvFrameBufferReleaseFn)(const uint8_t* data);

#define KV_FRAME_BUFFER_LIBRARY "libkovirasdk_plugin.so"
#define KV_FRAME_BUFFER_RETAIN_SYMBOL "kv_frame_buffer_retain"
#define KV_FRAME_BUFFER_RELEASE_SYMBOL "kv_frame_buffer_release"

#ifdef __cplusplus
}
#endif

#endif
