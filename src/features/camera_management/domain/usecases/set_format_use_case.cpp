#include "features/camera_management/domain/usecases/set_format_use_case.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char* kTag = "SetFormatUseCase";

QCoro::Task<Result<Unit>> setFormatIn(std::shared_ptr<CameraFormatRepository> formats, CameraEntity camera,
                                      int formatIndex) {
  co_return co_await formats->setFormat(std::move(camera), formatIndex);
}
}  // namespace

QCoro::Task<Result<Unit>> SetFormatUseCase::call(CameraEntity camera, int formatIndex,
                                                 CameraStreamingService::UpdatedCamera getUpdatedCamera,
                                                 std::function<void(int)> onError,
                                                 CameraStreamingService::PropertyRefresh onPropertyRefresh) {
  const int count = static_cast<int>(camera.formatList().size());
  if (formatIndex < 0 || formatIndex >= count) {
    co_return failure<Unit>(ValidationFailure("Invalid format index " + std::to_string(formatIndex) +
                                              " (available: 0-" + std::to_string(count - 1) + ")"));
  }
  devLogInfo("Setting format to index " + std::to_string(formatIndex) + " for camera " + camera.devicePath(), kTag);

  auto formats = formats_;
  auto streaming = streaming_;
  if (StopRecordingIfRunning stop = stopRecording_) {
    std::string error;
    try {
      co_await stop(camera.devicePath());
    } catch (...) {
      error = errorText(std::current_exception());
    }
    if (!error.empty()) {
      devLogError("Failed to stop recording before format change", kTag, error);
      co_return failure<Unit>(CameraFailure("Failed to stop recording before format change: " + error));
    }
  }

  CameraStreamingService::Operation operation = [formats, camera, formatIndex]() {
    return setFormatIn(formats, camera, formatIndex);
  };
  co_return co_await streaming->pauseAndResumeStreaming(camera, std::move(operation), std::move(getUpdatedCamera),
                                                        std::move(onError), std::move(onPropertyRefresh));
}

}  // namespace kv
