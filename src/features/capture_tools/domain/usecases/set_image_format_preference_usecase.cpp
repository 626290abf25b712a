/*
 * Passes the index of the chosen snapshot format to the image-capture library through a
 * replaceable callable. The outcome ends in the log: a nonzero status and an exception are both
 * recorded there, and the awaiting caller sees the same normal completion as after success.
 */
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "image_capture/image_capture.h"

namespace kv {

namespace {
constexpr const char* kTag = "SetImageFormatPreferenceUseCase";
}

SetImageFormatPreferenceUseCase::SetImageFormatPreferenceUseCase()
    : nativeCall_([](int code) { return ImageCapture::setImageFormatPreference(code); }) {}

SetImageFormatPreferenceUseCase::SetImageFormatPreferenceUseCase(NativeCall nativeCall)
    : nativeCall_(std::move(nativeCall)) {}

QCoro::Task<> SetImageFormatPreferenceUseCase::call(SavedImageFormat format) const {
  const int code = format.index();
  // An empty callable throws std::bad_function_call when invoked, so it is logged like a failure
  // of the library itself.
  try {
    const int status = nativeCall_(code);
    if (status != 0) {
      devLogError("Failed to set image format preference: " + std::to_string(status), kTag);
    } else {
      devLogInfo("Image format preference set to: " + format.displayName() + " (index: " + std::to_string(code) + ")",
                 kTag);
    }
  } catch (...) {
    devLogError("Error setting image format preference: " + errorText(std::current_exception()), kTag);
  }
  co_return;
}

}  // namespace kv
