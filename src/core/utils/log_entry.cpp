#include "core/utils/log_entry.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kv {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// UTF-16 units of the character starting with this lead byte.
int unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

// Byte length of the character starting at `i`.
std::size_t charLength(std::string_view text, std::size_t i) {
  std::size_t end = i + 1;
  while (end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) ++end;
  return end - i;
}

int64_t valueTextLength(const LogData& value) {
  if (value.is_string()) return utf16Length(value.get_ref<const std::string&>());
  return utf16Length(logValueText(value));
}

std::string floatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return LogData(value).dump();
}

void appendPadded(std::string& out, std::string_view text, int width) {
  int64_t length = utf16Length(text);
  if (length > width) {
    out += utf16Prefix(text, width);
  } else {
    out += text;
    out.append(static_cast<std::size_t>(width - length), ' ');
  }
}

}  // namespace

int64_t utf16Length(std::string_view text) {
  int64_t units = 0;
  for (unsigned char byte : text) {
    if (!isContinuation(byte)) units += unitsOf(byte);
  }
  return units;
}

std::string_view utf16Prefix(std::string_view text, int64_t units) {
  std::size_t i = 0;
  int64_t taken = 0;
  while (i < text.size()) {
    int need = unitsOf(static_cast<unsigned char>(text[i]));
    if (taken + need > units) break;
    taken += need;
    i += charLength(text, i);
  }
  return text.substr(0, i);
}

std::string_view logLevelLabel(LogLevel level) {
  switch (level) {
    case LogLevel::debug:
      return "DEBUG";
    case LogLevel::info:
      return "INFO";
    case LogLevel::warning:
      return "WARN";
    case LogLevel::error:
      return "ERROR";
  }
  return "INFO";
}

std::string logValueText(const LogData& value) {
  switch (value.type()) {
    case LogData::value_t::string:
      return value.get_ref<const std::string&>();
    case LogData::value_t::null:
      return "null";
    case LogData::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case LogData::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case LogData::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case LogData::value_t::number_float:
      return floatText(value.get<double>());
    case LogData::value_t::array: {
      std::string text = "[";
      bool first = true;
      for (const auto& item : value) {
        if (!first) text += ", ";
        first = false;
        text += logValueText(item);
      }
      return text + "]";
    }
    case LogData::value_t::object: {
      std::string text = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) text += ", ";
        first = false;
        text += key;
        text += ": ";
        text += logValueText(item);
      }
      return text + "}";
    }
    default:
      return value.dump();
  }
}

LogEntry makeLogEntry(std::string_view message, LogLevel level, std::string tag, int64_t timestampUs,
                      const std::optional<std::string>& error, const LogData& data) {
  LogEntry entry;
  entry.level = level;
  entry.tag = std::move(tag);
  entry.timestampUs = timestampUs;
  entry.error = error;

  const int64_t messageLength = utf16Length(message);
  if (messageLength > kLogMessageLimit) {
    entry.message.reserve(kLogMessageLimit + 3);
    entry.message = utf16Prefix(message, kLogMessageLimit - 3);
    entry.message += "...";
  } else {
    entry.message = message;
  }

  int64_t units = messageLength;
  if (!data.is_null()) {
    const LogData* source = &data;
    LogData wrapped;
    if (!data.is_object()) {
      wrapped = LogData::object();
      wrapped["data"] = data;
      source = &wrapped;
    }
    for (const auto& [key, value] : source->items()) units += utf16Length(key) + valueTextLength(value);
    const int64_t count = static_cast<int64_t>(source->size());
    if (count > kLogDataLimit) {
      entry.data = LogData::object();
      int64_t kept = 0;
      for (const auto& [key, value] : source->items()) {
        if (kept++ == kLogDataLimit) break;
        entry.data[key] = value;
      }
      entry.data["..."] = std::to_string(count - kLogDataLimit) + " more entries";
    } else {
      entry.data = source == &wrapped ? std::move(wrapped) : data;
    }
  }
  if (error) units += utf16Length(*error);
  entry.size = 2 * units;
  return entry;
}

std::string formatLogTimestamp(int64_t timestampUs) {
  int64_t seconds = timestampUs / 1000000;
  int64_t micros = timestampUs % 1000000;
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  // The date and time of the second are formatted once per second.
  thread_local int64_t cachedSecond = INT64_MIN;
  thread_local char cached[80];  // room for any int fields, so nothing is cut
  if (seconds != cachedSecond) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    std::snprintf(cached, sizeof cached, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    cachedSecond = seconds;
  }
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(micros / 1000));
  return std::string(cached) + millis;
}

std::string formatLogEntryForFile(const LogEntry& entry) {
  std::string line;
  line.reserve(64 + entry.message.size() + entry.tag.size());
  line += formatLogTimestamp(entry.timestampUs);
  line += " | ";
  appendPadded(line, logLevelLabel(entry.level), kLogLevelWidth);
  line += " | ";
  appendPadded(line, entry.tag, kLogTagWidth);
  line += " | ";
  line += entry.message;
  if (!entry.data.is_null()) {
    line += " | ";
    bool first = true;
    for (const auto& [key, value] : entry.data.items()) {
      if (!first) line += ", ";
      first = false;
      line += key;
      line += '=';
      line += logValueText(value);
    }
  }
  if (entry.error) {
    line += "\n    ERROR: ";
    const std::string& text = *entry.error;
    if (utf16Length(text) > kLogErrorTextLimit) {
      line += utf16Prefix(text, kLogErrorTextLimit);
      line += "...";
    } else {
      line += text;
    }
  }
  line += '\n';
  return line;
}

}  // namespace kv
