/*
 * Turns drags and typed numbers of a two-thumb slider into integers that fit its range. Drag
 * positions are clamped before they are rounded, so a position far outside still gives a value in
 * the range. Typed numbers go through clampToRange, which yields none for an empty span. One group
 * of functions keeps the two limits apart, the other lets them meet.
 */
#include "features/property_controls/presentation/utils/range_slider_rules.h"

#include <algorithm>
#include <cmath>

#include "features/property_controls/presentation/utils/slider_value_rules.h"

namespace kv {

std::pair<int, int> shownLimits(int lo, int hi, int lower, int upper) {
  const int start = std::clamp(lower, lo, hi);
  const int end = std::clamp(upper, lo, hi);
  if (start > end) return {lo, hi};
  return {start, end};
}

std::pair<int, int> draggedLimits(double start, double end, int lo, int hi) {
  long long s = std::llround(std::clamp(start, static_cast<double>(lo), static_cast<double>(hi)));
  long long e = std::llround(std::clamp(end, static_cast<double>(lo), static_cast<double>(hi)));
  // Ends too close are parted by moving the upper one up, or near the top the lower one down. In
  // 0..10, 4.2 and 4.4 give 4 and 5; 10 and 10 give 9 and 10.
  if (e - s < 1) {
    if (s >= static_cast<long long>(hi) - 1) {
      s = e - 1;
    } else {
      e = s + 1;
    }
  }
  // In a range only one or two wide the rule above can step outside it.
  if (s < lo) {
    s = lo;
    e = std::max<long long>(e, s + 1);
  }
  if (e > hi) {
    e = hi;
    s = std::min<long long>(s, e - 1);
  }
  return {static_cast<int>(s), static_cast<int>(e)};
}

std::optional<int> typedLowerLimit(long long typed, int lo, int hi, int currentUpper) {
  // Widened first, so that subtracting from the smallest int cannot overflow.
  const std::optional<int> bound = clampToRange(static_cast<long long>(currentUpper) - 1, lo, hi);
  if (!bound) return std::nullopt;
  return clampToRange(typed, lo, *bound);
}

std::optional<int> typedUpperLimit(long long typed, int lo, int hi, int currentLower) {
  const std::optional<int> bound = clampToRange(static_cast<long long>(currentLower) + 1, lo, hi);
  if (!bound) return std::nullopt;
  return clampToRange(typed, *bound, hi);
}

std::pair<int, int> draggedEqualableValues(double start, double end, int lo, int hi) {
  const auto rounded = [lo, hi](double v) {
    return static_cast<int>(std::llround(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi))));
  };
  return {rounded(start), rounded(end)};
}

std::optional<int> typedEqualableLower(long long typed, int lo, int hi, int currentUpper) {
  // The bound is not raised to lo as in typedLowerLimit, so an upper value below lo leaves nothing
  // to write.
  return clampToRange(typed, lo, std::min(currentUpper, hi));
}

std::optional<int> typedEqualableUpper(long long typed, int lo, int hi, int currentLower) {
  return clampToRange(typed, std::max(currentLower, lo), hi);
}

}  // namespace kv
