/*
 * Passes camera frames to a texture plugin along two routes. Uploads call the plugin library's C
 * functions directly on the caller's thread, initialisation goes over the method channel, and
 * texture creation tries the library before it falls back to the channel. The three symbols share
 * the one name object from library(), so changing that name makes each of them be looked up again
 * at its next use.
 */
#include "video_output/video_output.h"

#include <limits>

#include "core/platform/channel/method_channel.h"
#include "core/platform/text_forms.h"
#include "video_output/plugin_symbol.h"

namespace kv {

namespace {
using CreateTextureForCameraFn = std::int64_t (*)(std::int32_t, std::int32_t, std::int32_t);
using UploadFrameBufferForCameraFn = void (*)(std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t,
                                              std::int32_t, std::int32_t);
using UploadFrameDMABufferForCameraFn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);

// Allocated once and not deleted, so the reference stays valid for threads that still run while
// statics are destroyed.
PluginSymbol<CreateTextureForCameraFn>& createTextureSymbol() {
  static auto* symbol = new PluginSymbol<CreateTextureForCameraFn>(VideoOutput::library(), "createTextureForCamera");
  return *symbol;
}
PluginSymbol<UploadFrameBufferForCameraFn>& uploadFrameSymbol() {
  static auto* symbol =
      new PluginSymbol<UploadFrameBufferForCameraFn>(VideoOutput::library(), "uploadFrameBufferForCamera");
  return *symbol;
}
PluginSymbol<UploadFrameDMABufferForCameraFn>& uploadDmaSymbol() {
  static auto* symbol =
      new PluginSymbol<UploadFrameDMABufferForCameraFn>(VideoOutput::library(), "uploadFrameDMABufferForCamera");
  return *symbol;
}

// A texture id is an integer above 0; anything else is no texture.
bool isTextureId(const json& value) {
  // Checked first, because is_number_integer() is also true for unsigned values, and one above the
  // signed maximum, such as 9223372036854775808, would turn negative when read as std::int64_t.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() > 0 &&
           value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer() && value.get<std::int64_t>() > 0;
}
}  // namespace

PluginLibraryName& VideoOutput::library() {
  static auto* name = new PluginLibraryName(kLibraryFileName);
  return *name;
}

QCoro::Task<> VideoOutput::initialize() {
  const MethodChannel channel(kChannelName);
  co_await channel.invokeMethod("initialize");
}

QCoro::Task<std::int64_t> VideoOutput::createTextureForCamera(int cameraId, int width, int height) {
  // get() rather than require(): a missing library or symbol gives nullptr here and leads to the
  // channel instead of an exception.
  if (auto create = createTextureSymbol().get()) {
    const std::int64_t textureId = create(cameraId, width, height);
    if (textureId > 0) co_return textureId;
  }
  json arguments = json::object();
  arguments["cameraId"] = cameraId;
  arguments["width"] = width;
  arguments["height"] = height;
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("createTextureForCamera", std::move(arguments));
  if (!isTextureId(reply)) throw Exception("Failed to create texture for camera " + std::to_string(cameraId));
  co_return reply.get<std::int64_t>();
}

void VideoOutput::uploadFrameForCamera(int cameraId, const std::uint8_t* data, int byteCount, int width, int height,
                                       int format) {
  // The symbol keeps its lookup result, so later frames cost a few atomic loads until the library
  // name changes.
  uploadFrameSymbol().require()(cameraId, data, byteCount, width, height, format);
}

void VideoOutput::uploadFrameDMABufferForCamera(int cameraId, int fd, int width, int height, int format) {
  uploadDmaSymbol().require()(cameraId, fd, width, height, format);
}

}  // namespace kv
