#pragma once

// The rules of the two-limit exposure slider, without widgets. All values are integers of a
// usable range lo < hi.

#include <optional>
#include <utility>

namespace kv {

// The thumbs' positions: each limit clamped into the range; a reversed pair shows the whole range.
std::pair<int, int> shownLimits(int lo, int hi, int lower, int upper);

// The pair a drag writes: both ends rounded, at least 1 apart, and inside the range.
std::pair<int, int> draggedLimits(double start, double end, int lo, int hi);

// What a typed lower limit writes: within [lo, upper - 1] (that bound itself kept in the range).
std::optional<int> typedLowerLimit(long long typed, int lo, int hi, int currentUpper);
// What a typed upper limit writes: within [lower + 1, hi] (that bound itself kept in the range).
std::optional<int> typedUpperLimit(long long typed, int lo, int hi, int currentLower);

// The eHDR pairs may be equal. A drag writes both ends rounded and kept in the range.
std::pair<int, int> draggedEqualableValues(double start, double end, int lo, int hi);
// What a typed lower value writes: within [lo, min(upper, hi)]; none when that span is empty.
std::optional<int> typedEqualableLower(long long typed, int lo, int hi, int currentUpper);
// What a typed upper value writes: within [max(lower, lo), hi]; none when that span is empty.
std::optional<int> typedEqualableUpper(long long typed, int lo, int hi, int currentLower);

}  // namespace kv
