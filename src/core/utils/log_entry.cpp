/*
 * Turns a log call into a bounded LogEntry and the entry into its line of text. makeLogEntry first
 * escapes malformed bytes in the message, tag and error, then measures and cuts, because the
 * UTF-16 helpers look only at lead and continuation bytes and do not validate. Data values keep
 * their raw form in the entry and are escaped when formatLogEntryForFile writes them through
 * logValueText. The one state kept between calls is a per-thread cache of the last formatted
 * second.
 */
#include "core/utils/log_entry.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kv {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// UTF-16 units of the character starting with this lead byte.
int unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

// Byte length of the character starting at `i`.
std::size_t charLength(std::string_view text, std::size_t i) {
  // Counts at least the starting byte, so a caller that steps by this length moves forward even on
  // malformed text.
  std::size_t end = i + 1;
  while (end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) ++end;
  return end - i;
}

// Bytes of the well-formed UTF-8 sequence starting at `i`, 0 when none starts there.
std::size_t wellFormedLength(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes, 0xC0, 0xC1 and everything from 0xF5 up cannot start a character.
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; the check also keeps the reads below
  // inside the text.
  if (i + length > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = i + 2; k < i + length; ++k) {
    if (!isContinuation(at(k))) return 0;
  }
  return length;
}

int64_t valueTextLength(const LogData& value) {
  // Strings are measured in place, which saves building an escaped copy; the result only feeds the
  // size estimate.
  if (value.is_string()) return utf16Length(value.get_ref<const std::string&>());
  return utf16Length(logValueText(value));
}

std::string floatText(double value) {
  // JSON has no NaN or infinity and dump() would write them as "null", so they are named here.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return LogData(value).dump();
}

// Makes the text a column of `width` UTF-16 units: "INFO" at width 5 becomes "INFO " and longer
// text is cut.
void appendPadded(std::string& out, std::string_view text, int width) {
  int64_t length = utf16Length(text);
  if (length > width) {
    out += utf16Prefix(text, width);
  } else {
    out += text;
    out.append(static_cast<std::size_t>(width - length), ' ');
  }
}

// Bytes of the text's longest well-formed UTF-8 prefix.
std::size_t wellFormedPrefix(std::string_view text) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    // ASCII, the common case, eight bytes at a time.
    uint64_t word = 0;
    while (i + sizeof word <= size) {
      std::memcpy(&word, text.data() + i, sizeof word);
      // A byte of 0x80 or above sets one of the masked bits, so the word is not pure ASCII; the
      // byte loop below then finds where it starts.
      if (word & 0x8080808080808080ULL) break;
      i += sizeof word;
    }
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i == size) break;
    const std::size_t length = wellFormedLength(text, i);
    if (length == 0) break;
    i += length;
  }
  return i;
}

}  // namespace

std::string escapedUtf8(std::string_view text) {
  std::size_t i = wellFormedPrefix(text);
  // Well-formed text, the usual case, needs no second scan.
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  static constexpr char kHex[] = "0123456789ABCDEF";
  while (i < text.size()) {
    const std::size_t length = wellFormedLength(text, i);
    if (length > 0) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    // Only one byte is escaped before trying again, so a valid character right after a bad byte
    // survives. A text ending in the bytes E2 82, a cut three-byte character, ends in "\xE2\x82".
    const auto byte = static_cast<unsigned char>(text[i++]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

int64_t utf16Length(std::string_view text) {
  int64_t units = 0;
  for (unsigned char byte : text) {
    // Each character is counted once, at its lead byte: a two-byte character adds 1 and a
    // four-byte one adds 2, its surrogate pair.
    if (!isContinuation(byte)) units += unitsOf(byte);
  }
  return units;
}

std::string_view utf16Prefix(std::string_view text, int64_t units) {
  std::size_t i = 0;
  int64_t taken = 0;
  while (i < text.size()) {
    int need = unitsOf(static_cast<unsigned char>(text[i]));
    // With a limit of 3, two letters followed by a four-byte character stop after the letters,
    // since the pair would reach 4. The result is a view into `text` and lives no longer than it.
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
      return escapedUtf8(value.get_ref<const std::string&>());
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
    // Nested values recurse and strings get no quotes, so a list holding 1 and a list of null and
    // "a" reads "[1, [null, a]]".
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
        text += escapedUtf8(key);
        text += ": ";
        text += logValueText(item);
      }
      return text + "}";
    }
    // Left for binary and discarded values, which have no form of their own here.
    default:
      return value.dump();
  }
}

LogEntry makeLogEntry(std::string_view rawMessage, LogLevel level, std::string tag, int64_t timestampUs,
                      const std::optional<std::string>& error, const LogData& data) {
  LogEntry entry;
  entry.level = level;
  // The check spares the usual well-formed tag a copy.
  if (wellFormedPrefix(tag) != tag.size()) tag = escapedUtf8(tag);
  entry.tag = std::move(tag);
  entry.timestampUs = timestampUs;
  entry.error = error;
  if (error && wellFormedPrefix(*error) != error->size()) entry.error = escapedUtf8(*error);

  // Text that came from outside (a file's bytes in a parser's message) can hold any byte.
  std::string escapedMessage;
  // Views either the caller's text or `escapedMessage`, which is declared outside the branch so
  // that the view stays valid to the end of the function.
  std::string_view message = rawMessage;
  if (wellFormedPrefix(rawMessage) != rawMessage.size()) {
    escapedMessage = escapedUtf8(rawMessage);
    message = escapedMessage;
  }

  const int64_t messageLength = utf16Length(message);
  if (messageLength > kLogMessageLimit) {
    entry.message.reserve(kLogMessageLimit + 3);
    // The dots count towards the limit: a message of 2001 units keeps 1997 of them and ends at
    // 2000.
    entry.message = utf16Prefix(message, kLogMessageLimit - 3);
    entry.message += "...";
  } else {
    entry.message = message;
  }

  // Starts from the uncut message, so the estimate can exceed what the entry really keeps. For the
  // message "abc" with the data n = 12 and no error it is 3 + 1 + 2 = 6 units, hence 12 bytes.
  int64_t units = messageLength;
  if (!data.is_null()) {
    const LogData* source = &data;
    LogData wrapped;
    // A bare value such as 42 becomes an object with the one key "data", so the code from here on
    // handles only objects.
    if (!data.is_object()) {
      wrapped = LogData::object();
      wrapped["data"] = data;
      source = &wrapped;
    }
    // Runs over the whole data before it is limited, so dropped members count too.
    for (const auto& [key, value] : source->items()) units += utf16Length(key) + valueTextLength(value);
    const int64_t count = static_cast<int64_t>(source->size());
    if (count > kLogDataLimit) {
      entry.data = LogData::object();
      int64_t kept = 0;
      for (const auto& [key, value] : source->items()) {
        // Stops before copying member 21. Data with 25 members keeps the first 20 in iteration
        // order and gains "..." with "5 more entries".
        if (kept++ == kLogDataLimit) break;
        entry.data[key] = value;
      }
      entry.data["..."] = std::to_string(count - kLogDataLimit) + " more entries";
    } else {
      // The local wrapper can be moved from; the caller's data is const and has to be copied.
      entry.data = source == &wrapped ? std::move(wrapped) : data;
    }
  }
  if (entry.error) units += utf16Length(*entry.error);
  entry.size = 2 * units;
  return entry;
}

std::string formatLogTimestamp(int64_t timestampUs) {
  int64_t seconds = timestampUs / 1000000;
  int64_t micros = timestampUs % 1000000;
  // Division truncates towards zero, so times before the epoch need a borrow: -1 microsecond
  // becomes second -1 with 999999 microseconds, not a negative fraction.
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  // The date and time of the second are formatted once per second.
  thread_local int64_t cachedSecond = INT64_MIN;
  thread_local char cached[80];  // room for any int fields, so nothing is cut
  // The cache is per thread and needs no lock. Its initial INT64_MIN cannot equal a quotient of a
  // division by 1000000, so the first call fills the buffer.
  if (seconds != cachedSecond) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    std::snprintf(cached, sizeof cached, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    cachedSecond = seconds;
  }
  char millis[8];
  // Milliseconds are truncated, not rounded, so 999999 microseconds give ".999" and never carry
  // into the cached second.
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
      line += escapedUtf8(key);
      line += '=';
      line += logValueText(value);
    }
  }
  if (entry.error) {
    // The error goes on an indented line of its own, so an entry with an error takes more than one
    // line in the file.
    line += "\n    ERROR: ";
    const std::string& text = *entry.error;
    // Unlike in the message, the dots come on top of the limit: a longer error is written as up to
    // 500 units plus "...". The entry itself keeps the full text.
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
