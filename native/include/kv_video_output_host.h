// Host side of libvideo_output_plugin.so: how the application reads the textures that the
// streaming workers fill. Each texture holds the latest frame uploaded for it, as packed RGBA
// (R, G, B, A bytes). Resolve these symbols by name from the loaded library.
//
// Thread safety: every function may be called from any thread. Reading a frame never blocks an
// upload: an acquired frame stays valid and unchanged while later uploads go to other buffers.
#ifndef KV_VIDEO_OUTPUT_HOST_H
#define KV_VIDEO_OUTPUT_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvVideoFrame {
  const uint8_t* rgba; /* NULL from kv_video_output_frame_info */
  int32_t width;
  int32_t height;
  int32_t stride;    /* bytes per row: width * 4 */
  uint64_t sequence; /* 1 for a texture's first stored frame, then one more per stored frame */
} KvVideoFrame;

typedef struct KvVideoFrameRef KvVideoFrameRef;

/* Fills `frame` with the size and sequence of the latest frame without its bytes.
   Returns 1 when there is a frame, 0 when the texture has none yet, -1 for an unknown texture. */
typedef int (*KvVideoOutputFrameInfoFn)(int64_t texture_id, KvVideoFrame* frame);

/* Holds the latest frame of a texture for reading and fills `frame`; NULL when the texture is
   unknown or has no frame yet. Release it soon with kv_video_output_release_frame. */
typedef KvVideoFrameRef* (*KvVideoOutputAcquireFrameFn)(int64_t texture_id, KvVideoFrame* frame);
typedef void (*KvVideoOutputReleaseFrameFn)(KvVideoFrameRef* ref);

/* Copies the latest frame into `out` (width * height * 4 bytes). Returns the bytes copied, or 0
   when there is no frame or `capacity` is too small; `frame`, when given, is filled whenever a
   frame exists (its rgba is NULL). */
typedef size_t (*KvVideoOutputCopyFrameFn)(int64_t texture_id, uint8_t* out, size_t capacity, KvVideoFrame* frame);

/* Called on the uploading thread after each stored frame. Keep it short (post a repaint) and do
   not call back into this interface from it. */
typedef void (*KvFrameAvailableFn)(void* context, int64_t texture_id, uint64_t sequence);

/* Registers a callback for one texture id (which need not exist yet); returns its id (> 0). */
typedef int64_t (*KvVideoOutputAddFrameListenerFn)(int64_t texture_id, KvFrameAvailableFn callback, void* context);
/* Removes a callback. When it returns, no call of that callback runs or follows. */
typedef void (*KvVideoOutputRemoveFrameListenerFn)(int64_t listener_id);

/* Asks the listener's texture (which must exist) for a copy of each later frame scaled to
   width x height, made on the uploading thread before the listeners are called; 0 x 0 asks for
   none. A size that no listener asks for any more is dropped with its copy. Returns 1, or 0 for
   an unknown listener or texture or a size out of range (1 to 16384). */
typedef int (*KvVideoOutputSetScaledSizeFn)(int64_t listener_id, int32_t width, int32_t height);

/* Holds the latest scaled copy of that size (premultiplied RGBA; sequence of the frame it was
   made from) and fills `frame`; NULL when that size is not asked for or no copy is made yet.
   Release it with kv_video_output_release_frame. */
typedef KvVideoFrameRef* (*KvVideoOutputAcquireScaledFrameFn)(int64_t texture_id, int32_t width, int32_t height,
                                                              KvVideoFrame* frame);

#define KV_VIDEO_OUTPUT_FRAME_INFO_SYMBOL "kv_video_output_frame_info"
#define KV_VIDEO_OUTPUT_ACQUIRE_FRAME_SYMBOL "kv_video_output_acquire_frame"
#define KV_VIDEO_OUTPUT_RELEASE_FRAME_SYMBOL "kv_video_output_release_frame"
#define KV_VIDEO_OUTPUT_COPY_FRAME_SYMBOL "kv_video_output_copy_frame"
#define KV_VIDEO_OUTPUT_ADD_FRAME_LISTENER_SYMBOL "kv_video_output_add_frame_listener"
#define KV_VIDEO_OUTPUT_REMOVE_FRAME_LISTENER_SYMBOL "kv_video_output_remove_frame_listener"
#define KV_VIDEO_OUTPUT_SET_SCALED_SIZE_SYMBOL "kv_video_output_set_scaled_size"
#define KV_VIDEO_OUTPUT_ACQUIRE_SCALED_FRAME_SYMBOL "kv_video_output_acquire_scaled_frame"

#ifdef __cplusplus
}
#endif

#endif
