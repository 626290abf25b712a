#pragma once

#include <optional>
#include <string>

#include "core/platform/gcc_false_warnings.h"

// Copies of the optional values here draw GCC 12's false warning.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
namespace kv {

// The fields a copy of ImageCaptureState may replace; an absent member keeps the old value.
struct ImageCaptureChanges {
  std::optional<std::string> currentDirectory = std::nullopt;
  std::optional<bool> isCapturing = std::nullopt;
  std::optional<std::string> lastCapturedImagePath = std::nullopt;
};

// The still-capture state: the media folder, whether a snapshot runs, and its last outcome.
struct ImageCaptureState {
  std::string currentDirectory;
  bool isCapturing = false;
  std::optional<std::string> error;
  std::optional<std::string> lastCapturedImagePath;

  using Changes = ImageCaptureChanges;

  // `error` replaces the error; leaving it out clears it.
  ImageCaptureState copyWith(const Changes& changes = Changes(),
                             std::optional<std::string> error = std::nullopt) const {
    ImageCaptureState next = *this;
    if (changes.currentDirectory) next.currentDirectory = *changes.currentDirectory;
    if (changes.isCapturing) next.isCapturing = *changes.isCapturing;
    if (changes.lastCapturedImagePath) next.lastCapturedImagePath = changes.lastCapturedImagePath;
    next.error = std::move(error);
    return next;
  }

  bool operator==(const ImageCaptureState&) const = default;
};

}  // namespace kv
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END
