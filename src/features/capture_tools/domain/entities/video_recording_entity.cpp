#include "features/capture_tools/domain/entities/video_recording_entity.h"

#include <cstdio>

namespace kv {

VideoRecordingEntity VideoRecordingEntity::startRecording(std::string outputPath, int width, int height, int fps,
                                                          TimePoint now) const {
  VideoRecordingEntity next;
  next.isRecording_ = true;
  next.outputPath_ = std::move(outputPath);
  next.width_ = width;
  next.height_ = height;
  next.fps_ = fps;
  next.startTime_ = now;
  next.duration_ = Duration::zero();
  return next;
}

VideoRecordingEntity VideoRecordingEntity::updateDuration(TimePoint now) const {
  if (!isRecording_ || !startTime_) return *this;
  VideoRecordingEntity next = *this;
  next.duration_ = std::chrono::duration_cast<Duration>(now - *startTime_);
  return next;
}

VideoRecordingEntity VideoRecordingEntity::stopRecordingWithDuration(Duration duration) const {
  VideoRecordingEntity next = *this;
  next.isRecording_ = false;
  next.duration_ = duration;
  return next;
}

std::string VideoRecordingEntity::formattedDuration() const {
  if (!duration_) return "00:00:00";
  return formatRecordingDuration(*duration_);
}

std::string formatRecordingDuration(std::chrono::milliseconds duration) {
  long long total = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  if (total < 0) total = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
  return text;
}

}  // namespace kv
