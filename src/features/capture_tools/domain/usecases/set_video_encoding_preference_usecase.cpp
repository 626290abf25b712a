/*
 * Tells the video-record library which codec to use by handing the type's index to a stored
 * callable. Status and exceptions are turned into log entries, so awaiting the task does not show
 * whether the codec was accepted.
 */
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "video_record/video_record.h"

namespace kv {

namespace {
constexpr const char* kTag = "SetVideoEncodingPreferenceUseCase";
}

SetVideoEncodingPreferenceUseCase::SetVideoEncodingPreferenceUseCase()
    : nativeCall_([](int code) { return VideoRecord::setVideoEncodingPreference(code); }) {}

SetVideoEncodingPreferenceUseCase::SetVideoEncodingPreferenceUseCase(NativeCall nativeCall)
    : nativeCall_(std::move(nativeCall)) {}

QCoro::Task<> SetVideoEncodingPreferenceUseCase::call(VideoEncodeType type) const {
  const int code = type.index();
  try {
    const int status = nativeCall_(code);
    if (status != 0) {
      devLogError("Failed to set video encoding preference: " + std::to_string(status), kTag);
    } else {
      devLogInfo("Video encoding preference set to: " + type.displayName() + " (index: " + std::to_string(code) + ")",
                 kTag);
    }
  } catch (...) {
    devLogError("Error setting video encoding preference: " + errorText(std::current_exception()), kTag);
  }
  co_return;
}

}  // namespace kv
