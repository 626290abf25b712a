#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>
#include <string>

#include "core/errors/failures.h"
#include "features/capture_tools/domain/entities/recorder_failure.h"
#include "features/capture_tools/domain/entities/recording_frame_counts.h"

namespace kv {

// The recorder as the use cases see it.
class VideoRecordingRepository {
 public:
  virtual ~VideoRecordingRepository() = default;
  virtual QCoro::Task<Result<Unit>> startRecording(std::string outputPath, int width, int height, int fps) = 0;
  // The stopped recording's frame counts, when the recorder tells them.
  virtual QCoro::Task<Result<std::optional<RecordingFrameCounts>>> stopRecording() = 0;
  virtual QCoro::Task<Result<bool>> isRecording() = 0;
  // Called on the UI thread for each recording that the recorder ends by itself; replaces the
  // handler set before. A recorder that cannot tell (the default) never calls it.
  virtual void setRecordingFailedHandler(std::function<void(RecorderFailure)> handler) { static_cast<void>(handler); }
};

}  // namespace kv
