#pragma once

#include <optional>
#include <string>

namespace kv {

enum class AppUpdateState { idle };

// "AppUpdateState.idle".
std::string toString(AppUpdateState state);

// The state of the (inert) application update.
struct AppUpdateEntity {
  AppUpdateState state = AppUpdateState::idle;
  std::optional<std::string> message;
  std::optional<std::string> errorMessage;

  // "AppUpdateEntity(state: AppUpdateState.idle, message: null, errorMessage: null)".
  std::string toString() const;
  bool operator==(const AppUpdateEntity&) const = default;
};

}  // namespace kv
