/*
 * Converts with std::to_chars and std::from_chars, which ignore the locale, and reports failure as
 * an empty string or an empty optional.
 */
#include "core/utils/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kv {

std::string fixedDecimalText(double value, int decimals) {
  // The largest double has 309 integer digits; with a sign, the point and 100 decimals that makes
  // 411 characters, so the buffer suffices.
  std::array<char, 512> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                     std::clamp(decimals, 0, 100));
  if (written.ec != std::errc()) return {};
  return std::string(text.data(), written.ptr);
}

std::optional<double> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* last = text.data() + text.size();
  const auto read = std::from_chars(text.data(), last, value, std::chars_format::general);
  // Parsing stops at the first character that does not fit, so "1,5" reads 1 but leaves `ptr`
  // before the end and is refused.
  if (read.ec != std::errc() || read.ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace kv
