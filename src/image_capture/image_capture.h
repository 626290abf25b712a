#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <string>

namespace kv {

class PluginLibraryName;

// Client of the still-image plugin: the capture and preference calls go straight into
// libimage_capture_plugin.so (any thread); the download folder comes over channel "image_capture".
class ImageCapture {
 public:
  static constexpr const char* kLibraryFileName = "libimage_capture_plugin.so";
  static constexpr const char* kChannelName = "image_capture";

  // Writes one frame as an image file. Returns the native status (0 = saved).
  // Raises kv::Exception when the library or its symbol is missing.
  static int captureImage(const std::uint8_t* data, int byteCount, int width, int height, int format);
  // File format: 0 BMP, 1 PNG, 2 JPG, 3 RAW. Returns the native status (0 = success); may raise.
  static int setImageFormatPreference(int format);
  // The folder the native side writes captured images into. Raises kv::Exception when the reply
  // is not a text, and passes channel errors on.
  static QCoro::Task<std::string> getDownloadDirectory();

  // The library the symbols are taken from (tests point it elsewhere).
  static PluginLibraryName& library();
};

}  // namespace kv
