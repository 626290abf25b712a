#pragma once

#include <memory>

#include "video_record/video_record_platform.h"

namespace kv {

// VideoRecordPlatform over the method channel "video_record". A recording that the recorder ends
// by itself arrives as its call "onRecordingFailed" {"outputPath", "message", "fileKept"}. The
// reply to "stopRecording" is the code, or {"code"} with the recording's "framesReceived" and
// "framesDropped".
class MethodChannelVideoRecord : public VideoRecordPlatform {
 public:
  static constexpr const char* kChannelName = "video_record";

  MethodChannelVideoRecord();

  // A missing reply counts as -1 (alreadyRecording); channel errors go to the caller.
  QCoro::Task<VideoRecordError> startRecording(std::string outputPath, int width, int height, int fps) override;
  QCoro::Task<VideoRecordStopResult> stopRecording() override;
  // A missing reply counts as false.
  QCoro::Task<bool> isRecording() override;
  void setRecordingFailedHandler(RecordingFailedHandler handler) override;

 private:
  std::shared_ptr<RecordingFailedHandler> failedHandler_;
};

}  // namespace kv
