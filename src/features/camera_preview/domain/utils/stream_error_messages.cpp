/*
 * Maps the codes -1 to -4 to fixed texts; any other code, zero and positive ones included, gets a
 * general text that quotes its number.
 */
#include "features/camera_preview/domain/utils/stream_error_messages.h"

namespace kv {

std::string streamErrorMessage(int code) {
  switch (code) {
    case -1:
      return "Camera timeout - please try again";
    case -2:
      return "Camera is being used by another app";
    case -3:
      return "Camera encountered an internal error";
    case -4:
      return "Camera data corrupted - please restart";
    default:
      return "Unknown camera error (code: " + std::to_string(code) + ")";
  }
}

}  // namespace kv
