#pragma once

#include <optional>
#include <string>

#include "features/profile_management/domain/entities/profile_date_time.h"

namespace kv {

// "2025-03-04T09:05:07.250": local time, milliseconds, three more digits only when the
// microseconds are not zero; no zone.
std::string formatProfileDate(const ProfileDateTime& dateTime);

// An ISO-8601 date with an optional time ("T" or a blank before it; seconds and a fraction of up
// to six digits optional) and an optional zone ("Z", "+01:00", "-0530", "+01"); a zoned time is
// turned into local time. None for any other text or an impossible date.
std::optional<ProfileDateTime> parseProfileDate(const std::string& text);

}  // namespace kv
