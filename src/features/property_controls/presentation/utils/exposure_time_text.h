#pragma once

// The exposure time entry's texts and steps, without widgets. The camera's value is always an
// integer number of microseconds; milliseconds are a display and entry unit only.

#include <optional>
#include <string>
#include <string_view>

#include "features/property_controls/presentation/providers/time_unit_provider.h"

namespace kv {

// "--" without a value; the integer in microseconds; three decimals in milliseconds (exact,
// 16666 gives "16.666").
std::string exposureDisplayText(std::optional<int> valueUs, TimeUnit unit);

// The step of the + and - buttons: 1 µs, or 1000 µs in milliseconds.
int exposureStepUs(TimeUnit unit);

// A submitted text: the microseconds to write, or the message to show.
struct ExposureEntry {
  std::optional<int> valueUs;
  std::string error;
  bool operator==(const ExposureEntry&) const = default;
};
// Only finite numbers with "." as the decimal point are read; the value in microseconds is
// rounded, halves away from zero, and must lie within [minUs, maxUs].
ExposureEntry parseExposureEntry(std::string_view text, TimeUnit unit, int minUs, int maxUs);

// One step up (+1) or down (-1) from `currentUs`, kept within [minUs, maxUs]; none when that
// changes nothing (at a limit) or the range is reversed.
std::optional<int> steppedExposure(int currentUs, int direction, int stepUs, int minUs, int maxUs);

}  // namespace kv
