#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "core/errors/failures.h"

namespace kv {

// The recorder as the use cases see it.
class VideoRecordingRepository {
 public:
  virtual ~VideoRecordingRepository() = default;
  virtual QCoro::Task<Result<Unit>> startRecording(std::string outputPath, int width, int height, int fps) = 0;
  virtual QCoro::Task<Result<Unit>> stopRecording() = 0;
  virtual QCoro::Task<Result<bool>> isRecording() = 0;
};

}  // namespace kv
