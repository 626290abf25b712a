#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <functional>
#include <string>

#include "video_record/video_record_error.h"
#include "video_record/video_record_platform.h"

namespace kv {

class PluginLibraryName;

// Client of the video recorder plugin. Starting, stopping and the status go over the channel
// "video_record" (UI thread); frames and the codec preference go straight into
// libvideo_record_plugin.so (any thread).
class VideoRecord {
 public:
  static constexpr const char* kLibraryFileName = "libvideo_record_plugin.so";

  // Opens the output file. A missing reply gives alreadyRecording; channel errors raise.
  QCoro::Task<VideoRecordError> startRecording(std::string outputPath, int width, int height, int fps) const;
  // Flushes and closes the file. A missing reply gives alreadyRecording; channel errors raise.
  // The result holds the recording's frame counts when the recorder tells them.
  QCoro::Task<VideoRecordStopResult> stopRecording() const;
  // A missing reply gives false; channel errors raise.
  QCoro::Task<bool> isRecording() const;
  // Called on the UI thread for each recording that the recorder ends by itself (a frame could not
  // be written); replaces the handler set before.
  void setRecordingFailedHandler(std::function<void(VideoRecordFailure)> handler) const;

  // Adds one frame. Returns the native status (0 = taken, -2 = not recording, else a
  // VideoRecordError code). Raises kv::Exception when the library or its symbol is missing.
  static int addFrameToRecording(const std::uint8_t* data, int byteCount, int width, int height, int format);
  // Encoding: 0 FFV1, 1 H.264. Returns the native status (0 = success); may raise.
  static int setVideoEncodingPreference(int encoding);

  // The library the symbols are taken from (tests point it elsewhere).
  static PluginLibraryName& library();
};

}  // namespace kv
