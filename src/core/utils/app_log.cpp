// Placeholder sink until the log queue lands: everything goes to standard error.
#include "core/utils/app_log.h"

#include <cstdio>

namespace kv {

void devLog(const std::string& message, const std::string& tag, LogLevel level, const std::optional<std::string>& error,
            const LogData& data) {
  std::string line = "[" + (tag.empty() ? std::string("APP") : tag) + "] " + message;
  if (error) line += " | error=" + *error;
  if (!data.is_null()) line += " | " + data.dump();
  std::fprintf(stderr, "%s\n", line.c_str());
}

void devLogInfo(const std::string& message, const std::string& tag, const LogData& data) {
  devLog(message, tag, LogLevel::info, std::nullopt, data);
}
void devLogWarning(const std::string& message, const std::string& tag, const LogData& data) {
  devLog(message, tag, LogLevel::warning, std::nullopt, data);
}
void devLogError(const std::string& message, const std::string& tag, const std::optional<std::string>& error,
                 const LogData& data) {
  devLog(message, tag, LogLevel::error, error, data);
}

}  // namespace kv
