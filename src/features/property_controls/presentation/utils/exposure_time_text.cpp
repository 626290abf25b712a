#include "features/property_controls/presentation/utils/exposure_time_text.h"

#include <cctype>
#include <cmath>
#include "core/utils/std_regex.h"

#include "core/utils/decimal_text.h"

namespace kv {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Digits with an optional "." fraction and exponent; no words ("nan", "inf"), no other separator.
// "." is the decimal point whatever the process locale.
std::optional<double> parseFiniteNumber(std::string_view text) {
  static const std::regex kNumber(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  if (!std::regex_match(text.begin(), text.end(), kNumber)) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  return parseDecimal(text);
}

}  // namespace

std::string exposureDisplayText(std::optional<int> valueUs, TimeUnit unit) {
  if (!valueUs) return "--";
  if (unit != TimeUnit::milliseconds) return std::to_string(*valueUs);
  const long long value = *valueUs;
  const long long magnitude = value < 0 ? -value : value;
  std::string fraction = std::to_string(magnitude % 1000);
  fraction.insert(0, 3 - fraction.size(), '0');
  return (value < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

int exposureStepUs(TimeUnit unit) { return unit == TimeUnit::milliseconds ? 1000 : 1; }

ExposureEntry parseExposureEntry(std::string_view text, TimeUnit unit, int minUs, int maxUs) {
  const std::optional<double> number = parseFiniteNumber(trimmed(text));
  if (!number) return {std::nullopt, "Invalid number format"};
  // std::round rounds halves away from zero; the range is checked before the integer conversion.
  const double valueUs = std::round(*number * exposureStepUs(unit));
  if (!std::isfinite(valueUs) || valueUs < minUs || valueUs > maxUs) {
    const QString unitLabel = label(unit);
    return {std::nullopt, "Value must be between " + exposureDisplayText(minUs, unit) + " and " +
                              exposureDisplayText(maxUs, unit) + " " + unitLabel.toStdString()};
  }
  return {static_cast<int>(valueUs), {}};
}

std::optional<int> steppedExposure(int currentUs, int direction, int stepUs, int minUs, int maxUs) {
  if (minUs > maxUs) return std::nullopt;
  long long next = static_cast<long long>(currentUs) + static_cast<long long>(direction) * stepUs;
  if (next < minUs) next = minUs;
  if (next > maxUs) next = maxUs;
  // At a limit (or beyond it) a step in its direction writes nothing.
  if (direction > 0 ? next <= currentUs : next >= currentUs) return std::nullopt;
  return static_cast<int>(next);
}

}  // namespace kv
