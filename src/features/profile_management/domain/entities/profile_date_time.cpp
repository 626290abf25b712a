/*
 * Builds zone-free local timestamps from calendar fields; the current time takes the same route as
 * a given one.
 */
#include "features/profile_management/domain/entities/profile_date_time.h"

#include <QDateTime>

namespace kv {

ProfileDateTime currentProfileDateTime() {
  // The clock is read once, so the date and the time belong to the same instant even around
  // midnight.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate date = now.date();
  const QTime time = now.time();
  // Qt gives milliseconds: 250 becomes 250000 microseconds.
  return makeProfileDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                             time.msec() * 1000);
}

ProfileDateTime makeProfileDateTime(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  using namespace std::chrono;
  const local_days date{year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                       std::chrono::day{static_cast<unsigned>(day)}}};
  // The time parts are added as durations without a range check, so hour 25 lands at one o'clock
  // on the next day.
  return ProfileDateTime{date.time_since_epoch()} + hours{hour} + minutes{minute} + seconds{second} +
         microseconds{microsecond};
}

}  // namespace kv
