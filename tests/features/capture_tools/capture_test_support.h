#pragma once

// Test doubles of the capture and recording tests: a streaming service with set flags, a
// recorder repository that logs its calls, and a fixed clock.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform/async.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/capture_tools/domain/repositories/video_recording_repository.h"

namespace kvtest {

// The local time given, as a clock reading.
inline std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second,
                                                       int ms = 0) {
  const QDateTime time(QDate(year, month, day), QTime(hour, minute, second, ms));
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::chrono::system_clock::time_point> now =
      std::make_shared<std::chrono::system_clock::time_point>(localTime(2025, 3, 14, 9, 30, 5, 42));
  std::function<std::chrono::system_clock::time_point()> function() const {
    auto shared = now;
    return [shared] { return *shared; };
  }
  void advance(std::chrono::milliseconds by) { *now += by; }
};

// Streams exactly the device paths in `streaming`.
class FakeStreamingService : public kv::CameraStreamingService {
 public:
  bool isStreaming(const std::string& devicePath) override {
    ++isStreamingCalls;
    return streaming.count(devicePath) != 0;
  }
  QCoro::Task<kv::Result<kv::Unit>> startStreaming(kv::CameraEntity camera, std::function<void(int)>) override {
    streaming.insert(camera.devicePath());
    co_return kv::success();
  }
  QCoro::Task<kv::Result<kv::Unit>> stopStreaming(std::string devicePath) override {
    streaming.erase(devicePath);
    co_return kv::success();
  }
  std::set<std::string> streaming;
  int isStreamingCalls = 0;
};

// A recorder that answers as told and logs "start <path> <w>x<h>@<fps>", "stop", "isRecording"
// into a shared call log; endByItself() ends its recording as a full disk would. A start
// answers once `holdStart` (when set) completes; a stop tells `stoppedFrames`.
class FakeRecordingRepository : public kv::VideoRecordingRepository {
 public:
  explicit FakeRecordingRepository(
      std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>())
      : log(std::move(log)) {}

  QCoro::Task<kv::Result<kv::Unit>> startRecording(std::string outputPath, int width, int height, int fps) override {
    log->push_back("start " + outputPath + " " + std::to_string(width) + "x" + std::to_string(height) + "@" +
                   std::to_string(fps));
    if (holdStart) {
      const kv::Completer<void> hold = *holdStart;
      co_await hold;
    }
    if (startFailure) co_return kv::failure<kv::Unit>(*startFailure);
    recording = true;
    co_return kv::success();
  }
  QCoro::Task<kv::Result<std::optional<kv::RecordingFrameCounts>>> stopRecording() override {
    log->push_back("stop");
    if (stopFailure) co_return kv::failure<std::optional<kv::RecordingFrameCounts>>(*stopFailure);
    recording = false;
    const std::optional<kv::RecordingFrameCounts> frames = stoppedFrames;
    co_return kv::success(frames);
  }
  QCoro::Task<kv::Result<bool>> isRecording() override {
    log->push_back("isRecording");
    if (statusFailure) co_return kv::failure<bool>(*statusFailure);
    co_return kv::success(recording);
  }
  void setRecordingFailedHandler(std::function<void(kv::RecorderFailure)> handler) override {
    failedHandler = std::move(handler);
  }
  void endByItself(const kv::RecorderFailure& failure) {
    recording = false;
    if (failedHandler) failedHandler(failure);
  }

  std::shared_ptr<std::vector<std::string>> log;
  bool recording = false;
  std::optional<kv::Failure> startFailure;
  std::optional<kv::Failure> stopFailure;
  // The frame counts a successful stop tells.
  std::optional<kv::RecordingFrameCounts> stoppedFrames;
  std::optional<kv::Failure> statusFailure;
  std::optional<kv::Completer<void>> holdStart;
  std::function<void(kv::RecorderFailure)> failedHandler;
};

// An initialised, open camera with one format.
inline kv::CameraEntity testCamera(const std::string& devicePath = "/dev/video0", int width = 640, int height = 480,
                                   int fps = 30) {
  kv::CameraFields fields;
  fields.deviceName = "Test Camera";
  fields.devicePath = devicePath;
  fields.isInitialized = true;
  fields.isOpen = true;
  fields.formatList = {kv::CameraFormatEntity(0, width, height, fps, kv::KyImageFormat::yuy2)};
  fields.selectedFormatIndex = 0;
  return kv::CameraEntity(fields);
}

}  // namespace kvtest
