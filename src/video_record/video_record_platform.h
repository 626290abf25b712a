#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <string>

#include "video_record/video_record_error.h"

namespace kv {

// The channel side of the video recorder plugin.
class VideoRecordPlatform {
 public:
  virtual ~VideoRecordPlatform() = default;

  virtual QCoro::Task<VideoRecordError> startRecording(std::string outputPath, int width, int height, int fps) = 0;
  virtual QCoro::Task<VideoRecordError> stopRecording() = 0;
  virtual QCoro::Task<bool> isRecording() = 0;

  // The process-wide implementation (MethodChannelVideoRecord unless replaced).
  static std::shared_ptr<VideoRecordPlatform> instance();
  static void setInstance(std::shared_ptr<VideoRecordPlatform> platform);
};

}  // namespace kv
