// libvideo_output_plugin.so: textures that hold the latest frame of each camera as RGBA.
// Channel "video_output" (initialize, createTextureForCamera), the workers' upload symbols and
// the host interface of kv_video_output_host.h.
#include <cstring>

#include "kv_channel_server.h"
#include "kv_video_output_host.h"
#include "texture_registry.h"

namespace {

using kvnative::json;
using kvnative::Reply;

// Accepts whole numbers only: 640.0, "640" and null all fail the type test. The value is widened
// to 64 bits before the range test, so 3000000000 is rejected instead of being cut down to 32
// bits.
bool isInt32(const json& value) {
  if (!value.is_number_integer()) return false;
  auto number = value.get<int64_t>();
  return number >= INT32_MIN && number <= INT32_MAX;
}

void createTexture(const json& args, const Reply& reply) {
  // The object test has to come first, because value() throws on anything but an object. A missing
  // key becomes a null json, which isInt32 rejects, so the args[...] reads below find all three
  // keys present.
  if (!args.is_object() || !isInt32(args.value("cameraId", json())) || !isInt32(args.value("width", json())) ||
      !isInt32(args.value("height", json()))) {
    reply.error("INVALID_ARGUMENTS", "createTextureForCamera needs integer cameraId, width and height", args);
    return;
  }
  int64_t id = kv::TextureRegistry::instance().createTextureForCamera(
      args["cameraId"].get<int32_t>(), args["width"].get<int32_t>(), args["height"].get<int32_t>());
  // The registry reports a refusal through an id of zero or less, so the ids sent to the caller
  // are positive.
  if (id <= 0) {
    reply.error("INVALID_ARGUMENTS", "Cannot create a texture for these arguments", args);
    return;
  }
  reply.value(id);
}

// The server lives as long as the process; this pointer keeps it reachable.
struct Init {
  kvnative::ChannelServer* server;
  // Runs while the library's static objects are initialised. Both handlers are registered before
  // addServer hands the server over, so it is never published without its methods.
  Init() {
    server = new kvnative::ChannelServer("video_output");
    server->on("initialize", [](const json&, const Reply& reply) { reply.value(nullptr); });
    server->on("createTextureForCamera", createTexture);
    kvnative::addServer(server);
  }
} init;

// Without bytes, rgba is set to null, so a caller that holds no reference gets no pointer to keep.
// Rows are packed at four bytes a pixel: a width of 640 gives a stride of 2560.
void fillInfo(const kv::TextureFrame& frame, KvVideoFrame* out, bool withBytes) {
  if (!out) return;
  out->rgba = withBytes ? frame.rgba().data() : nullptr;
  out->width = frame.width;
  out->height = frame.height;
  out->stride = frame.width * 4;
  out->sequence = frame.sequence;
}

}  // namespace

struct KvVideoFrameRef {
  // The type-erased pointer keeps the deleter it was created with, so one release function serves
  // both kinds of frame.
  std::shared_ptr<const void> frame;  // a TextureFrame or a ScaledFrame
};

KV_EXPORT_CHANNEL_ENTRY_POINTS()

KV_EXPORT int64_t createTextureForCamera(int32_t cameraId, int32_t width, int32_t height) {
  return kv::TextureRegistry::instance().createTextureForCamera(cameraId, width, height);
}

KV_EXPORT void uploadFrameBufferForCamera(int32_t cameraId, const uint8_t* data, int32_t byteCount, int32_t width,
                                          int32_t height, int32_t format) {
  // A negative count would turn into a huge size_t in the cast below.
  if (byteCount <= 0) return;
  kv::TextureRegistry::instance().uploadFrame(cameraId, data, size_t(byteCount), width, height, format);
}

KV_EXPORT void uploadFrameDMABufferForCamera(int32_t cameraId, int32_t fd, int32_t width, int32_t height,
                                             int32_t format) {
  kv::TextureRegistry::instance().uploadDescriptor(cameraId, fd, width, height, format);
}

// Returns -1 for an unknown texture, 0 for a known one without a frame yet, and 1 once `frame` is
// filled; the first two leave `frame` untouched.
KV_EXPORT int kv_video_output_frame_info(int64_t textureId, KvVideoFrame* frame) {
  bool known = false;
  auto latest = kv::TextureRegistry::instance().latestFrame(textureId, &known);
  if (!known) return -1;
  if (!latest) return 0;
  fillInfo(*latest, frame, false);
  return 1;
}

// The returned reference shares ownership of the frame, so `frame->rgba` stays valid until the
// reference is released. Null means no frame, with nothing written.
KV_EXPORT KvVideoFrameRef* kv_video_output_acquire_frame(int64_t textureId, KvVideoFrame* frame) {
  auto latest = kv::TextureRegistry::instance().latestFrame(textureId);
  if (!latest) return nullptr;
  fillInfo(*latest, frame, true);
  return new KvVideoFrameRef{std::move(latest)};
}

KV_EXPORT void kv_video_output_release_frame(KvVideoFrameRef* ref) { delete ref; }

KV_EXPORT size_t kv_video_output_copy_frame(int64_t textureId, uint8_t* out, size_t capacity, KvVideoFrame* frame) {
  auto latest = kv::TextureRegistry::instance().latestFrame(textureId);
  if (!latest) return 0;
  // Filled before the capacity test, so a call with a null `out` still learns the frame's
  // dimensions although it returns 0.
  fillInfo(*latest, frame, false);
  const std::vector<uint8_t>& pixels = latest->rgba();
  const size_t size = pixels.size();
  if (!out || capacity < size) return 0;
  std::memcpy(out, pixels.data(), size);
  return size;
}

KV_EXPORT int64_t kv_video_output_add_frame_listener(int64_t textureId, KvFrameAvailableFn callback, void* context) {
  return kv::TextureRegistry::instance().addListener(textureId, callback, context);
}

KV_EXPORT void kv_video_output_remove_frame_listener(int64_t listenerId) {
  kv::TextureRegistry::instance().removeListener(listenerId);
}

KV_EXPORT int kv_video_output_set_scaled_size(int64_t listenerId, int32_t width, int32_t height) {
  return kv::TextureRegistry::instance().setScaledSize(listenerId, width, height) ? 1 : 0;
}

KV_EXPORT KvVideoFrameRef* kv_video_output_acquire_scaled_frame(int64_t textureId, int32_t width, int32_t height,
                                                                KvVideoFrame* frame) {
  auto scaled = kv::TextureRegistry::instance().latestScaledFrame(textureId, width, height);
  if (!scaled) return nullptr;
  if (frame) {
    frame->rgba = scaled->rgba.data();
    frame->width = scaled->width;
    frame->height = scaled->height;
    frame->stride = scaled->width * 4;
    frame->sequence = scaled->sequence;
  }
  // Moving the pointer hands over ownership without moving the pixels, so the address stored in
  // `frame->rgba` still holds.
  return new KvVideoFrameRef{std::move(scaled)};
}
