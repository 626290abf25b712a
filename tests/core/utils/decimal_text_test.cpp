/*
 * Runs one table of numbers to write and one of texts to read under each of two process locales. A
 * conversion that followed the locale's decimal separator would pass the first round and fail the
 * second.
 */
#include "core/utils/decimal_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/process_locale.h"

namespace kv {
namespace {

// Numbers are written and read with a point under the C locale and under a comma-decimal one alike.
TEST(DecimalTextTest, APointWhateverTheProcessLocale) {
  struct Written {
    double value;
    int decimals;
    const char* text;
  };
  const std::vector<Written> written = {
      {30, 2, "30.00"}, {29.94, 1, "29.9"}, {-0.5, 3, "-0.500"}, {1234.5678, 1, "1234.6"}, {7.6, 0, "8"},
  };
  struct Read {
    const char* text;
    std::optional<double> value;
  };
  // The whole text must be a finite decimal number. Spaces, a plus sign, a hex prefix or a comma
  // give nothing, and so does 1e999, which is beyond the range of a double.
  const std::vector<Read> read = {
      {"1.330000", 1.33}, {"0", 0.0}, {"-2.5e3", -2500.0}, {".5", 0.5}, {"1,33", {}},  {"N/A", {}},  {"", {}},
      {" 1", {}},         {"1 ", {}}, {"nan", {}},         {"inf", {}}, {"1e999", {}}, {"0x10", {}}, {"+1", {}},
  };
  if (!kvtest::localeInstalled(kvtest::kCommaDecimalLocale)) {
    GTEST_SKIP() << kvtest::kCommaDecimalLocale << " is not installed (scripts/setup.sh generates it)";
  }
  for (const char* locale : {"C", kvtest::kCommaDecimalLocale}) {
    kvtest::ScopedProcessLocale scoped(locale);
    // If the locale did not take effect, the comma round would pass without testing anything.
    ASSERT_TRUE(scoped.active()) << locale;
    SCOPED_TRACE(locale);
    for (const Written& w : written) EXPECT_EQ(fixedDecimalText(w.value, w.decimals), w.text);
    for (const Read& r : read) EXPECT_EQ(parseDecimal(r.text), r.value) << '"' << r.text << '"';
  }
}

}  // namespace
}  // namespace kv
