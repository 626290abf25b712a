#pragma once

#include <chrono>

namespace kv {

// A local wall-clock date and time (no zone), to the microsecond: when a profile's settings
// were captured.
using ProfileDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The local date and time now, to the millisecond.
ProfileDateTime currentProfileDateTime();

// The local date and time of the given fields (months and days from 1).
ProfileDateTime makeProfileDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                    int microsecond = 0);

}  // namespace kv
