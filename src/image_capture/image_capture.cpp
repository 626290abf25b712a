/*
 * Forwards still-image calls to a native plugin by two routes. Capture and format calls resolve a
 * C symbol and call it directly in the caller's thread, while the download folder is asked for
 * asynchronously over a method channel. Both symbols share the one library name object.
 */
#include "image_capture/image_capture.h"

#include "core/platform/channel/method_channel.h"
#include "core/platform/text_forms.h"
#include "video_output/plugin_symbol.h"

namespace kv {

namespace {
using CaptureImageBufferFn = std::int32_t (*)(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                              std::int32_t);
using SetImageFormatPreferenceFn = std::int32_t (*)(std::int32_t);

// Created on first use and never deleted, so the symbol stays usable even while other static
// objects are being destroyed at exit.
PluginSymbol<CaptureImageBufferFn>& captureImageBuffer() {
  static auto* symbol = new PluginSymbol<CaptureImageBufferFn>(ImageCapture::library(), "captureImageBuffer");
  return *symbol;
}
PluginSymbol<SetImageFormatPreferenceFn>& setImageFormatPreferenceSymbol() {
  static auto* symbol =
      new PluginSymbol<SetImageFormatPreferenceFn>(ImageCapture::library(), "setImageFormatPreference");
  return *symbol;
}
}  // namespace

PluginLibraryName& ImageCapture::library() {
  static auto* name = new PluginLibraryName(kLibraryFileName);
  return *name;
}

int ImageCapture::captureImage(const std::uint8_t* data, int byteCount, int width, int height, int format) {
  return captureImageBuffer().require()(data, byteCount, width, height, format);
}

int ImageCapture::setImageFormatPreference(int format) { return setImageFormatPreferenceSymbol().require()(format); }

QCoro::Task<std::string> ImageCapture::getDownloadDirectory() {
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("getDownloadDirectory");
  // Checked first so that a wrong reply type raises kv::Exception with the reply's text, not a
  // JSON conversion error.
  if (!reply.is_string()) {
    throw Exception("Unexpected reply to getDownloadDirectory: " + reply.dump());
  }
  co_return reply.get<std::string>();
}

}  // namespace kv
