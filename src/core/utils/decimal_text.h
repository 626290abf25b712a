#pragma once

// Real numbers as text with "." as the decimal point, whatever the process locale (the toolkit
// sets the C library's locale from the environment, so printf, strtod and streams may use ",").

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// `value` with exactly `decimals` (0 to 100) digits after the point: 30 with 2 gives "30.00".
std::string fixedDecimalText(double value, int decimals);

// The whole text as a finite number: an optional "-", digits with an optional "." fraction, an
// optional exponent. None for anything else ("1,5", "nan", "inf", "+1", blanks, "").
std::optional<double> parseDecimal(std::string_view text);

}  // namespace kv
