#pragma once

#include "video_record/video_record_platform.h"

namespace kv {

// VideoRecordPlatform over the method channel "video_record".
class MethodChannelVideoRecord : public VideoRecordPlatform {
 public:
  static constexpr const char* kChannelName = "video_record";

  // A missing reply counts as -1 (alreadyRecording); channel errors go to the caller.
  QCoro::Task<VideoRecordError> startRecording(std::string outputPath, int width, int height, int fps) override;
  QCoro::Task<VideoRecordError> stopRecording() override;
  // A missing reply counts as false.
  QCoro::Task<bool> isRecording() override;
};

}  // namespace kv
