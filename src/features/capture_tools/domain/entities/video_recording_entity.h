#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/platform/gcc_false_warnings.h"

// Copies of the optional values here draw GCC 12's false warning.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
namespace kv {

// One recording: whether it runs, its file, frame size and rate, start and elapsed time.
class VideoRecordingEntity {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using Duration = std::chrono::milliseconds;

  VideoRecordingEntity() = default;
  explicit VideoRecordingEntity(bool isRecording) : isRecording_(isRecording) {}

  bool isRecording() const { return isRecording_; }
  const std::optional<std::string>& outputPath() const { return outputPath_; }
  const std::optional<int>& width() const { return width_; }
  const std::optional<int>& height() const { return height_; }
  const std::optional<int>& fps() const { return fps_; }
  const std::optional<TimePoint>& startTime() const { return startTime_; }
  const std::optional<Duration>& duration() const { return duration_; }

  // Running, with the given values, started at `now` and zero duration.
  VideoRecordingEntity startRecording(std::string outputPath, int width, int height, int fps, TimePoint now) const;
  // The duration up to `now` while running with a start time; otherwise the entity itself.
  VideoRecordingEntity updateDuration(TimePoint now) const;
  // Not running, with the given duration; everything else kept.
  VideoRecordingEntity stopRecordingWithDuration(Duration duration) const;

  // "HH:MM:SS": "00:00:00" without a duration; hours are not wrapped ("100:00:00").
  std::string formattedDuration() const;

  bool operator==(const VideoRecordingEntity&) const = default;

 private:
  bool isRecording_ = false;
  std::optional<std::string> outputPath_;
  std::optional<int> width_;
  std::optional<int> height_;
  std::optional<int> fps_;
  std::optional<TimePoint> startTime_;
  std::optional<Duration> duration_;
};

// "HH:MM:SS" of a duration; negative durations count as zero.
std::string formatRecordingDuration(std::chrono::milliseconds duration);

}  // namespace kv
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
