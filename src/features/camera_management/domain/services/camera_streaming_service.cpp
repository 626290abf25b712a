#include "features/camera_management/domain/services/camera_streaming_service.h"

#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraStreamingService";

void logInfo(const std::string& message) { devLogInfo(message, kTag); }

}  // namespace

QCoro::Task<Result<Unit>> CameraStreamingService::pauseAndResumeStreaming(CameraEntity camera, Operation operation,
                                                                          UpdatedCamera getUpdatedCamera,
                                                                          std::function<void(int)> onError,
                                                                          PropertyRefresh onPropertyRefresh) {
  const std::string devicePath = camera.devicePath();
  const bool wasStreaming = isStreaming(devicePath);
  if (wasStreaming) {
    Result<Unit> stopped = co_await stopStreaming(devicePath);
    if (stopped.isLeft()) co_return stopped;
    Delay delay = delay_ ? delay_ : Delay([](int ms) { return kv::delay(ms); });
    co_await delay(kPauseBeforeOperationMs);
  }
  try {
    if (!operation) throw Exception("No operation given");
    Result<Unit> result = co_await operation();
    if (result.isLeft() || !wasStreaming) co_return result;

    CameraEntity resumed = camera;
    std::string updateError;
    if (!getUpdatedCamera) {
      updateError = "no updated camera given";
    } else {
      try {
        resumed = co_await getUpdatedCamera();
      } catch (...) {
        updateError = errorText(std::current_exception());
        resumed = camera;
      }
    }
    if (!updateError.empty()) logInfo("Failed to get updated camera, using original: " + updateError);

    Result<Unit> restarted = co_await startStreaming(resumed, onError);
    if (restarted.isRight() && !isStreaming(resumed.devicePath())) {
      restarted = failure<Unit>(CameraFailure("The stream of " + resumed.devicePath() + " did not resume"));
    }
    if (restarted.isLeft()) {
      co_return failure<Unit>(
          CameraFailure("Operation succeeded but failed to resume streaming: " + restarted.leftValue().toString()));
    }

    std::string refreshError;
    if (!onPropertyRefresh) {
      refreshError = "no property refresh callback";
    } else {
      try {
        co_await onPropertyRefresh(resumed);
      } catch (...) {
        refreshError = errorText(std::current_exception());
      }
    }
    if (refreshError.empty()) {
      logInfo("Property refresh completed after streaming resumed for camera " + resumed.devicePath());
    } else {
      logInfo("Property refresh failed after streaming resumed for camera " + resumed.devicePath() + ": " +
              refreshError);
    }
    co_return result;
  } catch (...) {
    co_return failure<Unit>(CameraFailure("Operation failed: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
