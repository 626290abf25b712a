/*
 * Checks how a log entry is built and turned into a line of the log file. Most tests go through
 * one helper that makes an entry at a fixed local time and formats it, then compare the line from
 * a fixed offset on. Others look at the entry itself, where the message and data are already cut
 * while the size still counts the full input. The remaining tests cover value texts, timestamps
 * and the escaping of malformed UTF-8.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <string>

#include "core/utils/log_entry.h"

namespace {

using kv::LogData;
using kv::LogLevel;

// QDateTime takes the fields as local time, so the expected texts do not depend on the machine's
// time zone. Milliseconds are scaled to microseconds before `us` is added: 345 ms and 678 us end
// in 345678.
int64_t localTimeUs(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() * 1000 + us;
}

// Null data leaves the data part out of the line, while an empty object does not. The message
// starts at offset 62: 23 for the time, 11 for the level with its separators, 25 for the tag and 3
// for the last separator.
std::string line(std::string_view message, LogLevel level, const std::string& tag, const LogData& data = nullptr,
                 const std::optional<std::string>& error = std::nullopt) {
  return kv::formatLogEntryForFile(
      kv::makeLogEntry(message, level, tag, localTimeUs(2025, 3, 4, 10, 11, 12, 345, 678), error, data));
}

LogData numbered(int count) {
  LogData data = LogData::object();
  // The entries must keep this insertion order. Sorted keys would put k10 right after k1 and break
  // the expected line.
  for (int i = 0; i < count; ++i) data["k" + std::to_string(i)] = i;
  return data;
}

TEST(LogEntryTest, LineHoldsTimeLevelTagMessageAndData) {
  LogData data = {{"devicePath", "/dev/video0"}};
  EXPECT_EQ(
      line("Stopping stream for disconnected camera (skipping SDK calls)", LogLevel::info, "CameraStreamManager", data),
      "2025-03-04T10:11:12.345 | INFO  | CameraStreamManager       | Stopping stream for disconnected camera "
      "(skipping SDK calls) | devicePath=/dev/video0\n");
}

TEST(LogEntryTest, LevelLabelsAndTagWidth) {
  struct Case {
    LogLevel level;
    std::string tag;
    std::string expectedMiddle;
  };
  const Case cases[] = {
      {LogLevel::debug, "Abc", " | DEBUG | Abc                       | "},
      {LogLevel::warning, std::string(30, 't'), " | WARN  | " + std::string(25, 't') + " | "},
      {LogLevel::error, std::string(25, 'e'), " | ERROR | " + std::string(25, 'e') + " | "},
      // Width counts UTF-16 units: "é" is one unit, so the tag is padded to 25 characters.
      {LogLevel::info, "Caf\u00e9", " | INFO  | Caf\u00e9" + std::string(21, ' ') + " | "},
  };
  for (const auto& c : cases) {
    // The timestamp takes the first 23 characters, so the comparison starts at the separator
    // before the level.
    EXPECT_EQ(line("m", c.level, c.tag).substr(23), c.expectedMiddle + "m\n") << c.tag;
  }
}

TEST(LogEntryTest, LongMessagesAreCutTo2000Characters) {
  struct Case {
    std::string message;
    std::string stored;
  };
  const std::string emoji = "\U0001F600";  // two UTF-16 units
  std::string thousandEmoji, thousandOneEmoji, kept;
  for (int i = 0; i < 1000; ++i) thousandEmoji += emoji;
  thousandOneEmoji = thousandEmoji + emoji;
  for (int i = 0; i < 998; ++i) kept += emoji;  // a character is never split
  // The limit counts UTF-16 units and includes the dots: 2001 letters become 1997 plus 3. The 1001
  // emoji are 2002 units, and cutting at 1997 would split a pair, so 998 emoji (1996 units) remain
  // and the result is 1999 units long.
  const Case cases[] = {
      {std::string(2000, 'a'), std::string(2000, 'a')},
      {std::string(2001, 'a'), std::string(1997, 'a') + "..."},
      {thousandEmoji, thousandEmoji},
      {thousandOneEmoji, kept + "..."},
  };
  for (const auto& c : cases) {
    auto entry = kv::makeLogEntry(c.message, LogLevel::info, "T", 0, std::nullopt, nullptr);
    EXPECT_EQ(entry.message, c.stored);
    // The size counts the whole, uncut message.
    EXPECT_EQ(entry.size, 2 * kv::utf16Length(c.message));
  }
}

TEST(LogEntryTest, DataIsLimitedTo20EntriesInTheirOrder) {
  auto twenty = kv::makeLogEntry("m", LogLevel::info, "T", 0, std::nullopt, numbered(20));
  EXPECT_EQ(twenty.data, numbered(20));

  auto twentyOne = kv::makeLogEntry("m", LogLevel::info, "T", 0, std::nullopt, numbered(21));
  LogData expected = numbered(20);
  // The marker comes on top of the 20 kept entries, so cut data holds 21, and its text gives the
  // number left out.
  expected["..."] = "1 more entries";
  EXPECT_EQ(twentyOne.data, expected);
  EXPECT_TRUE(
      kv::formatLogEntryForFile(twentyOne).ends_with(" | k0=0, k1=1, k2=2, k3=3, k4=4, k5=5, k6=6, k7=7, "
                                                     "k8=8, k9=9, k10=10, k11=11, k12=12, k13=13, k14=14, "
                                                     "k15=15, k16=16, k17=17, k18=18, k19=19, ...=1 more "
                                                     "entries\n"));
  // The size counts every key and value of the whole map: 1 + 10*(2+1) + 11*(3+2) units.
  EXPECT_EQ(twentyOne.size, 2 * (1 + 10 * 3 + 11 * 5));
}

TEST(LogEntryTest, EmptyDataStillAddsTheSeparatorAndErrorsGoOnTheirOwnLine) {
  EXPECT_EQ(line("m", LogLevel::info, "T", LogData::object()).substr(62), "m | \n");
  EXPECT_EQ(line("m", LogLevel::info, "T").substr(62), "m\n");
  EXPECT_EQ(line("m", LogLevel::error, "T", nullptr, std::string("boom")).substr(62), "m\n    ERROR: boom\n");
  // Unlike the message, the error keeps its full 500 characters and the dots are added after them,
  // 503 in all.
  EXPECT_EQ(line("m", LogLevel::error, "T", nullptr, std::string(501, 'x')).substr(62),
            "m\n    ERROR: " + std::string(500, 'x') + "...\n");
  EXPECT_EQ(line("m", LogLevel::error, "T", nullptr, std::string(500, 'x')).substr(62),
            "m\n    ERROR: " + std::string(500, 'x') + "\n");
}

TEST(LogEntryTest, ValueTextForms) {
  struct Case {
    LogData value;
    std::string text;
  };
  // Strings are written without quotes, inside arrays as well, and a whole floating-point value
  // keeps its ".0", so 2.0 stays distinct from the integer 2.
  const Case cases[] = {
      {"plain text", "plain text"},
      {42, "42"},
      {-7, "-7"},
      {1.5, "1.5"},
      {2.0, "2.0"},
      {true, "true"},
      {nullptr, "null"},
      {LogData::array({1, "a", false}), "[1, a, false]"},
      {LogData{{"w", 640}, {"h", 480}}, "{w: 640, h: 480}"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::logValueText(c.value), c.text) << c.value.dump();
}

TEST(LogEntryTest, BytesThatAreNotUtf8AreWrittenEscapedAndTheRestAsItIs) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  };
  // Each byte of a malformed sequence is escaped on its own as a backslash, x and two hex digits.
  // The well-formed case ends in U+FFFF, which is a noncharacter but valid UTF-8 and so stays as
  // it is.
  const Case cases[] = {
      {"well-formed", "Caf\u00e9 \u20ac \U0001F600 \xEF\xBF\xBF", "Caf\u00e9 \u20ac \U0001F600 \xEF\xBF\xBF"},
      {"lone bytes", "a\xFF\xFE", "a\\xFF\\xFE"},
      {"continuation without lead", "\x80z", "\\x80z"},
      {"cut sequence, then text", "\xE2\x82!", "\\xE2\\x82!"},
      {"cut at the end", "ok\xF0\x9F\x98", "ok\\xF0\\x9F\\x98"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::escapedUtf8(c.text), c.written) << c.what;
    // Everywhere a text reaches the line: the message, the tag, a data key and value, the error.
    const LogData data = {{c.text, c.text}};
    const std::string written = line(c.text, LogLevel::error, c.text, data, c.text);
    // The tag column holds 25 characters. The longest escaped text here is the overlong one, 5
    // bytes of 4 characters each, so 20, and each tag must appear in full.
    const std::string tag = c.written.substr(0, std::min<size_t>(c.written.size(), 25));
    EXPECT_NE(written.find(" | " + tag), std::string::npos) << c.what << ": " << written;
    EXPECT_NE(written.find(" | " + c.written + " | " + c.written + "=" + c.written + "\n    ERROR: " + c.written),
              std::string::npos)
        << c.what << ": " << written;
  }
}

TEST(LogEntryTest, SizeCountsMessageDataAndError) {
  LogData data = {{"ab", "xyz"}, {"n", 12}};
  auto entry = kv::makeLogEntry("0123456789", LogLevel::info, "T", 0, std::string("err"), data);
  // 10 for the message, 5 and 3 for the two data entries and 3 for the error make 21 units, so the
  // size is 42. The tag is not counted.
  EXPECT_EQ(entry.size, 2 * (10 + (2 + 3) + (1 + 2) + 3));
}

TEST(LogEntryTest, TimestampIsLocalTimeToTheMillisecond) {
  // The 999 microseconds are dropped, not rounded. Rounding up would carry this time into the next
  // year.
  EXPECT_EQ(kv::formatLogTimestamp(localTimeUs(2024, 12, 31, 23, 59, 59, 999, 999)), "2024-12-31T23:59:59.999");
  EXPECT_EQ(kv::formatLogTimestamp(localTimeUs(2025, 1, 2, 3, 4, 5, 6)), "2025-01-02T03:04:05.006");
}

}  // namespace
