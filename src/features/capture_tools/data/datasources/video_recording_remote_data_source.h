#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/capture_tools/domain/entities/recorder_failure.h"
#include "features/capture_tools/domain/entities/recording_frame_counts.h"

namespace kv {

class VideoRecord;

// The recorder plugin's channel calls; every refusal and error raises ServerException.
class VideoRecordingRemoteDataSource {
 public:
  // `client` nullptr: a new VideoRecord.
  explicit VideoRecordingRemoteDataSource(std::shared_ptr<VideoRecord> client = nullptr);
  virtual ~VideoRecordingRemoteDataSource() = default;

  virtual QCoro::Task<> startRecording(std::string outputPath, int width, int height, int fps);
  // The stopped recording's frame counts, when the recorder tells them.
  virtual QCoro::Task<std::optional<RecordingFrameCounts>> stopRecording();
  virtual QCoro::Task<bool> isRecording();
  // The recordings that the recorder ends by itself (UI thread); replaces the handler set before.
  virtual void setRecordingFailedHandler(std::function<void(RecorderFailure)> handler);

 private:
  std::shared_ptr<VideoRecord> client_;
};

}  // namespace kv
