#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/app_log.h"

namespace kv {

// Limits of one log entry. Text lengths are counted in UTF-16 code units.
inline constexpr int64_t kLogMessageLimit = 2000;
inline constexpr int64_t kLogDataLimit = 20;
inline constexpr int64_t kLogErrorTextLimit = 500;
inline constexpr int kLogTagWidth = 25;
inline constexpr int kLogLevelWidth = 5;

// One accepted log call, immutable once built.
struct LogEntry {
  std::string message;  // already cut to the message limit
  LogLevel level = LogLevel::debug;
  std::string tag;
  int64_t timestampUs = 0;  // microseconds since the epoch; shown in local time
  std::optional<std::string> error;
  LogData data;      // null when the call had none; at most 20 members plus "..."
  int64_t size = 0;  // estimated memory size in bytes
};

// "DEBUG", "INFO", "WARN", "ERROR".
std::string_view logLevelLabel(LogLevel level);

// Builds the entry: cuts the message, limits the data and estimates the size as 2 bytes per
// UTF-16 unit of the uncut message, every key and value text of the whole data, and the error.
// Data that is not an object is kept under the key "data".
LogEntry makeLogEntry(std::string_view message, LogLevel level, std::string tag, int64_t timestampUs,
                      const std::optional<std::string>& error, const LogData& data);

// The entry's line in app.log, ending with a line break.
std::string formatLogEntryForFile(const LogEntry& entry);

// The text form of a data value: text as it is, numbers and flags as written, null as "null",
// lists as "[a, b]" and maps as "{k: v}".
std::string logValueText(const LogData& value);

// "YYYY-MM-DDTHH:MM:SS.mmm" in local time.
std::string formatLogTimestamp(int64_t timestampUs);

// The text with every byte that is not part of well-formed UTF-8 written as "\xHH" (so "\xFF"
// for a lone 0xFF); well-formed text comes back as it is.
std::string escapedUtf8(std::string_view text);

// UTF-16 length of UTF-8 text, and its longest prefix of at most `units` UTF-16 units (a
// character is never split).
int64_t utf16Length(std::string_view text);
std::string_view utf16Prefix(std::string_view text, int64_t units);

}  // namespace kv
