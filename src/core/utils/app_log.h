#pragma once

// The application log: devLog and its level shorthands. None of the calls fails or blocks.
// Every accepted entry goes to the developer log channel (standard error); entries made on the
// UI thread after the log has been initialised are also written to app.log (see AppLogger).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kv {

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3 };

// Data attached to an entry: a JSON object whose members print as key=value pairs.
using LogData = nlohmann::ordered_json;

// `error` is the text form of the error, if any. An empty tag means "APP".
void devLog(const std::string& message, const std::string& tag = "APP", LogLevel level = LogLevel::debug,
            const std::optional<std::string>& error = std::nullopt, const LogData& data = nullptr);
void devLogInfo(const std::string& message, const std::string& tag = "APP", const LogData& data = nullptr);
void devLogWarning(const std::string& message, const std::string& tag = "APP", const LogData& data = nullptr);
void devLogError(const std::string& message, const std::string& tag = "APP",
                 const std::optional<std::string>& error = std::nullopt, const LogData& data = nullptr);

// The final flush at exit: AppLogger::instance().flushNow() (synchronous, bounded, no retries).
// The exit clean-up calls it last, on the UI thread.
void flushLogAtExit();

}  // namespace kv
