#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/utils/app_log.h"

namespace kv {

// The tag of every entry that the camera SDK service and the frame calls write.
inline constexpr const char* kKoviraSDKServiceTag = "KoviraSDKService";

struct KovirasdkLogEntry {
  LogLevel level = LogLevel::info;
  std::string message;
  std::optional<std::string> error;
  LogData data;
};

// Writes one entry with the tag "KoviraSDKService" to the application log. Any thread.
void kovirasdkLog(LogLevel level, const std::string& message, const std::optional<std::string>& error = std::nullopt,
                  const LogData& data = nullptr);

// Lets tests see the entries as they are written (any thread); nullptr removes the observer.
void setKovirasdkLogObserverForTesting(std::function<void(const KovirasdkLogEntry&)> observer);

}  // namespace kv
