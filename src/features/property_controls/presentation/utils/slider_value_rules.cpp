/*
 * Reads the text of a value box and fits it to a range. parseTypedInteger yields a 64-bit number,
 * clampToRange narrows it to int, and typedSliderValue chains the two and reports whether the
 * number changed.
 */
#include "features/property_controls/presentation/utils/slider_value_rules.h"

#include <cctype>
#include <limits>

namespace kv {

namespace {

// The casts are needed because std::isspace is undefined for negative values, which a plain char
// can hold.
std::string_view trimmedView(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

bool isUsableRange(int min, int max, int step) { return max > min && step >= 1; }

std::optional<long long> parseTypedInteger(std::string_view text) {
  text = trimmedView(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  constexpr long long kLimit = std::numeric_limits<long long>::max();
  long long magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined. Once at the limit the value
    // stays there, and its negation still fits.
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  return negative ? -magnitude : magnitude;
}

std::optional<int> clampToRange(long long value, int min, int max) {
  if (min > max) return std::nullopt;
  if (value < min) return min;
  if (value > max) return max;
  return static_cast<int>(value);
}

std::string sliderBoxText(bool isAuto, int value) { return isAuto ? "Auto" : std::to_string(value); }

std::optional<TypedSliderValue> typedSliderValue(std::string_view text, int min, int max) {
  const std::optional<long long> typed = parseTypedInteger(text);
  if (!typed) return std::nullopt;
  const std::optional<int> value = clampToRange(*typed, min, max);
  if (!value) return std::nullopt;
  // In 0..255, "300" gives 255 and true, "+12" gives 12 and false.
  return TypedSliderValue{*value, *value != *typed};
}

}  // namespace kv
