#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <string>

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

 private:
  std::shared_ptr<VideoRecord> client_;
};

}  // namespace kv
