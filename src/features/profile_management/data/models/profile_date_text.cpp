/*
 * Turns profile dates into text and back. Writing splits the time point into day and time of day
 * by plain arithmetic, without any zone conversion. Reading matches one pattern, lets Qt check the
 * ranges, and moves a zoned time to local time through QDateTime.
 */
#include "features/profile_management/data/models/profile_date_text.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>
#include "core/utils/std_regex.h"

namespace kv {

std::string formatProfileDate(const ProfileDateTime& dateTime) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time of day stays non-negative for dates before 1970 as
  // well.
  const auto day = floor<days>(dateTime);
  const year_month_day date{day};
  const hh_mm_ss time{dateTime - day};
  const auto micros = static_cast<int>(time.subseconds().count());
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), micros / 1000);
  std::string result = text;
  // 250000 microseconds end as ".250"; 250400 get "400" appended and end as ".250400".
  if (micros % 1000 != 0) {
    std::snprintf(text, sizeof text, "%03d", micros % 1000);
    result += text;
  }
  return result;
}

namespace {

// "Z", "+01:00", "-0530" or "+01" as seconds ahead of UTC.
std::optional<int> zoneOffsetSeconds(const std::string& zone) {
  if (zone == "Z") return 0;
  const int sign = zone[0] == '-' ? -1 : 1;
  const int hours = std::stoi(zone.substr(1, 2));
  // The last two characters are the minutes with or without a colon: "+01:30" and "+0130" both
  // give 30, so 5400 seconds. "+01" has only three characters and gets 0.
  const int minutes = zone.size() > 3 ? std::stoi(zone.substr(zone.size() - 2)) : 0;
  if (hours > 23 || minutes > 59) return std::nullopt;
  return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<ProfileDateTime> parseProfileDate(const std::string& text) {
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,6}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  auto number = [&](int group) { return m[group].matched ? std::stoi(m[group].str()) : 0; };
  const QDate date(number(1), number(2), number(3));
  int microsecond = 0;
  if (m[7].matched) {
    std::string digits = m[7].str();
    // The digits are a fraction, so zeros go on the right: "25" becomes "250000" microseconds, not
    // 25.
    digits.resize(6, '0');
    microsecond = std::stoi(digits);
  }
  const QTime time(number(4), number(5), number(6), microsecond / 1000);
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  if (!m[8].matched) {
    return makeProfileDateTime(number(1), number(2), number(3), number(4), number(5), number(6), microsecond);
  }
  const std::optional<int> offsetSeconds = zoneOffsetSeconds(m[8].str());
  if (!offsetSeconds) return std::nullopt;
  const QDateTime local = QDateTime(date, time, QTimeZone(*offsetSeconds)).toLocalTime();
  const QDate d = local.date();
  const QTime t = local.time();
  // QTime holds whole milliseconds only, so the rest is added back from the parsed fraction:
  // .250400 gives 250 * 1000 + 400.
  return makeProfileDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                             t.msec() * 1000 + microsecond % 1000);
}

}  // namespace kv
