#pragma once

#include <qcoro/qcorotask.h>
#include <functional>

#include "features/capture_tools/domain/entities/capture_formats.h"

namespace kv {

// Hands the recording codec to the video-record library. Never fails outward.
class SetVideoEncodingPreferenceUseCase {
 public:
  // The native call: takes the codec code, returns a status (0 = success); may raise.
  using NativeCall = std::function<int(int code)>;

  // Default: VideoRecord::setVideoEncodingPreference.
  SetVideoEncodingPreferenceUseCase();
  explicit SetVideoEncodingPreferenceUseCase(NativeCall nativeCall);

  QCoro::Task<> call(VideoEncodeType type) const;

 private:
  NativeCall nativeCall_;
};

}  // namespace kv
