#include "core/utils/app_log.h"

#include "core/utils/app_logger.h"

namespace kv {

void devLog(const std::string& message, const std::string& tag, LogLevel level, const std::optional<std::string>& error,
            const LogData& data) {
  AppLogger::instance().log(message, tag, level, error, data);
}

void flushLogAtExit() { AppLogger::instance().flushNow(); }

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
