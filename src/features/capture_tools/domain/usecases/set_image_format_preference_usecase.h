#pragma once

#include <qcoro/qcorotask.h>
#include <functional>

#include "features/capture_tools/domain/entities/capture_formats.h"

namespace kv {

// Hands the snapshot file format to the image-capture library. Never fails outward.
class SetImageFormatPreferenceUseCase {
 public:
  // The native call: takes the format code, returns a status (0 = success); may raise.
  using NativeCall = std::function<int(int code)>;

  // Default: ImageCapture::setImageFormatPreference.
  SetImageFormatPreferenceUseCase();
  explicit SetImageFormatPreferenceUseCase(NativeCall nativeCall);

  QCoro::Task<> call(SavedImageFormat format) const;

 private:
  NativeCall nativeCall_;
};

}  // namespace kv
