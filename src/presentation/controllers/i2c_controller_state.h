#pragma once

#include <optional>
#include <string>

namespace kv {

// The developer tool's register commands: whether a block runs, and the outcome of the last one.
// At most one of lastResult and lastError is non-empty.
struct I2CControllerState {
  bool isExecuting = false;
  std::string lastResult;  // one line per command, joined by "\n"
  std::string lastError;   // why the last block could not run

  I2CControllerState copyWith(std::optional<bool> executing = std::nullopt,
                              std::optional<std::string> result = std::nullopt,
                              std::optional<std::string> error = std::nullopt) const {
    return {executing.value_or(isExecuting), result.value_or(lastResult), error.value_or(lastError)};
  }
  bool operator==(const I2CControllerState&) const = default;
};

}  // namespace kv
