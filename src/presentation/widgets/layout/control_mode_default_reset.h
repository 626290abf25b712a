#pragma once

// The "Default" reset of the Control Mode section, without widgets: the main camera's image
// properties back to their defaults in the way its control mode requires.

#include <qcoro/qcorotask.h>
#include <string>
#include <variant>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"

namespace kv {

struct ResetSuccess {
  std::string message = "Reset to default completed";
};

struct ResetFailure {
  // "Failed to reset: <error>".
  std::string message;
  // The error; one that was no exception carries its text form.
  Exception exception;
};

using ResetResult = std::variant<ResetSuccess, ResetFailure>;

class ControlModeDefaultReset {
 public:
  // Reads the main camera once and uses it throughout. ISP mode: the camera's image-processing
  // default, then every ISP holder of the panel re-reads (not awaited); a missing handle or a
  // refused command is a failure. UVC mode: every adjustable UVC property's holder resets, one
  // after the other; a holder keeps its own failure. Never raises.
  static QCoro::Task<ResetResult> perform(ProviderContainer& ref);
};

}  // namespace kv
