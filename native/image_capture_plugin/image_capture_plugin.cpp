// libimage_capture_plugin.so: channel "image_capture" (getDownloadDirectory) and the per-frame
// symbols captureImageBuffer and setImageFormatPreference.
#include <algorithm>
#include <cstring>
#include <string>

#include "image_writer.h"
#include "kv_channel_server.h"

namespace {

using kvnative::json;
using kvnative::Reply;

thread_local std::string lastWrittenPath;

// The server lives as long as the process; this pointer keeps it reachable.
struct Init {
  kvnative::ChannelServer* server;
  Init() {
    server = new kvnative::ChannelServer("image_capture");
    server->on("getDownloadDirectory", [](const json&, const Reply& reply) {
      auto folder = kv::ImageWriter::instance().downloadDirectory();
      if (folder) {
        reply.value(*folder);
      } else {
        reply.error("UNAVAILABLE", "The capture folder cannot be prepared");
      }
    });
    kvnative::addServer(server);
  }
} init;

}  // namespace

KV_EXPORT_CHANNEL_ENTRY_POINTS()

KV_EXPORT int32_t captureImageBuffer(const uint8_t* data, int32_t byteCount, int32_t width, int32_t height,
                                     int32_t format) {
  std::string path;
  int32_t status = kv::ImageWriter::instance().capture(data, byteCount, width, height, format, &path);
  lastWrittenPath = status == kv::kCaptureSuccess ? path : std::string();
  return status;
}

KV_EXPORT int32_t setImageFormatPreference(int32_t format) { return kv::ImageWriter::instance().setFormat(format); }

// Test control: the file written by this thread's last successful capture ("" after a failed
// one), copied with a terminating zero into `out`; returns its length.
KV_EXPORT size_t kv_image_capture_last_file(char* out, size_t capacity) {
  if (out && capacity > 0) {
    size_t n = std::min(lastWrittenPath.size(), capacity - 1);
    std::memcpy(out, lastWrittenPath.data(), n);
    out[n] = '\0';
  }
  return lastWrittenPath.size();
}
