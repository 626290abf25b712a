#pragma once

// The rules of a property slider's value box, without widgets.

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A camera range that a slider can use: max above min and a step of at least 1.
bool isUsableRange(int min, int max, int step);

// A trimmed text of an optional sign and digits only; a number too large for the type saturates
// (so that a clamp afterwards never overflows). None for anything else ("12.5", "abc", "").
std::optional<long long> parseTypedInteger(std::string_view text);

// `value` clamped to [min, max]; none when min > max.
std::optional<int> clampToRange(long long value, int min, int max);

// "Auto" in auto mode, else the integer value.
std::string sliderBoxText(bool isAuto, int value);

// What a typed text writes on a range: the typed integer clamped into it. `clamped` tells the box
// to show the written value instead of the typed one.
struct TypedSliderValue {
  int value = 0;
  bool clamped = false;
  bool operator==(const TypedSliderValue&) const = default;
};
std::optional<TypedSliderValue> typedSliderValue(std::string_view text, int min, int max);

}  // namespace kv
