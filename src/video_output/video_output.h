#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>

namespace kv {

class PluginLibraryName;

// Client of the texture output plugin. Uploads go straight into libvideo_output_plugin.so from
// the streaming workers; initialisation and the texture creation fallback use channel
// "video_output" on the UI thread.
class VideoOutput {
 public:
  static constexpr const char* kLibraryFileName = "libvideo_output_plugin.so";
  static constexpr const char* kChannelName = "video_output";

  // Channel "initialize". Channel errors raise.
  static QCoro::Task<> initialize();

  // The native texture id for `cameraId` (the texture manager's unique id). Asks the library
  // first; when it gives 0 or less or cannot be called, asks the channel. Raises kv::Exception
  // "Failed to create texture for camera <id>" when the channel's reply is no integer above 0,
  // and passes channel errors on.
  static QCoro::Task<std::int64_t> createTextureForCamera(int cameraId, int width, int height);

  // Uploads one frame of bytes into the camera's texture. Raises kv::Exception when the library
  // or its symbol is missing.
  static void uploadFrameForCamera(int cameraId, const std::uint8_t* data, int byteCount, int width, int height,
                                   int format);
  // Uploads one DMA buffer (descriptor) into the camera's texture. Raises like the byte upload.
  static void uploadFrameDMABufferForCamera(int cameraId, int fd, int width, int height, int format);

  // The library the symbols are taken from (tests point it elsewhere).
  static PluginLibraryName& library();
};

}  // namespace kv
