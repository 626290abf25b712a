#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>

#include "features/capture_tools/domain/entities/recorder_failure.h"

namespace kv {

class VideoRecord;

// The recorder plugin's channel calls; every refusal and error raises ServerException.
class VideoRecordingRemoteDataSource {
 public:
  // `client` nullptr: a new VideoRecord.
  explicit VideoRecordingRemoteDataSource(std::shared_ptr<VideoRecord> client = nullptr);
  virtual ~VideoRecordingRemoteDataSource() = default;

  virtual QCoro::Task<> startRecording(std::string outputPath, int width, int height, int fps);
  virtual QCoro::Task<> stopRecording();
  virtual QCoro::Task<bool> isRecording();
  // The recordings that the recorder ends by itself (UI thread); replaces the handler set before.
  virtual void setRecordingFailedHandler(std::function<void(RecorderFailure)> handler);

 private:
  std::shared_ptr<VideoRecord> client_;
};

}  // namespace kv
