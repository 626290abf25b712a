/*
 * Checks the plain functions that turn typed text and dragged thumb positions into values a
 * property control may write, using tables of inputs and no fixture. A number outside a slider
 * range is pulled to a bound, while an exposure time outside its range is refused with a message.
 * Where nothing can be written, the result carries no value. Exposure values are whole
 * microseconds, and milliseconds exist only in the text shown or typed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "features/property_controls/presentation/utils/exposure_time_text.h"
#include "features/property_controls/presentation/utils/range_slider_rules.h"
#include "features/property_controls/presentation/utils/slider_value_rules.h"
#include "support/process_locale.h"

namespace kv {
namespace {

TEST(SliderValueRulesTest, TypedTextOnARange) {
  struct Case {
    const char* text;
    std::optional<TypedSliderValue> written;
  };
  // The flag in the result is true only where the number had to be pulled to a bound. A number too
  // long for an integer type still counts as a number and goes to the bound on the side of its
  // sign, but a fraction, a lone sign or an inner space makes the text invalid.
  const std::vector<Case> cases = {
      {"42", TypedSliderValue{42, false}},
      {"  7 ", TypedSliderValue{7, false}},
      {"500", TypedSliderValue{255, true}},
      {"-3", TypedSliderValue{0, true}},
      {"+12", TypedSliderValue{12, false}},
      {"99999999999999999999999", TypedSliderValue{255, true}},
      {"-99999999999999999999999", TypedSliderValue{0, true}},
      {"12.5", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(typedSliderValue(c.text, 0, 255), c.written);
  }
  EXPECT_EQ(typedSliderValue("5", 10, 3), std::nullopt) << "no clamp on a reversed range";
}

TEST(SliderValueRulesTest, RangesBoxTextAndClamps) {
  struct RangeCase {
    int min, max, step;
    bool usable;
  };
  // Usable means min below max and a step above zero, so 5..5 fails although it is not reversed.
  for (const RangeCase& c : std::vector<RangeCase>{{0, 255, 1, true},
                                                   {0, 1, 1, true},
                                                   {5, 5, 1, false},
                                                   {9, 3, 1, false},
                                                   {0, 255, 0, false},
                                                   {0, 255, -2, false}}) {
    EXPECT_EQ(isUsableRange(c.min, c.max, c.step), c.usable) << c.min << ".." << c.max << " step " << c.step;
  }
  EXPECT_EQ(sliderBoxText(true, 40), "Auto");
  EXPECT_EQ(sliderBoxText(false, -7), "-7");
  // The clamp has to compare in the wide type before narrowing to int, or LLONG_MAX would lose its
  // size on the way and miss the upper bound.
  EXPECT_EQ(clampToRange(LLONG_MAX, INT_MIN, INT_MAX), INT_MAX);
  EXPECT_EQ(clampToRange(300, 0, 255), 255);
  EXPECT_EQ(clampToRange(1, 2, 1), std::nullopt);
}

TEST(RangeSliderRulesTest, ShownLimitsAndDrags) {
  EXPECT_EQ(shownLimits(1, 10000, 100, 200), (std::pair{100, 200}));
  EXPECT_EQ(shownLimits(1, 10000, -5, 20000), (std::pair{1, 10000}));
  EXPECT_EQ(shownLimits(1, 10000, 300, 200), (std::pair{1, 10000})) << "reversed limits show the whole range";

  struct Drag {
    double start, end;
    int lo, hi;
    std::pair<int, int> written;
  };
  // Each end is rounded, so 100.4 and 200.6 become 100 and 201. Ends that meet are then forced one
  // apart: 500 and 500 raise the upper to 501, but at 9999 of 10000 the lower drops to 9998
  // instead. On 0..1 both positions give the whole range.
  const std::vector<Drag> drags = {
      {100.4, 200.6, 1, 10000, {100, 201}},
      {500, 500, 1, 10000, {500, 501}},  // the lower thumb onto the upper one
      {500, 500, 1, 500, {499, 500}},    // next to the maximum
      {9999, 9999, 1, 10000, {9998, 9999}},
      {0, 0, 0, 1, {0, 1}},  // a range one wide
      {1, 1, 0, 1, {0, 1}},
      {-50, 20000, 0, 100, {0, 100}},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE(testing::Message() << d.start << ", " << d.end << " on " << d.lo << ".." << d.hi);
    const auto written = draggedLimits(d.start, d.end, d.lo, d.hi);
    EXPECT_EQ(written, d.written);
    // These three hold for every row whatever its expected pair: inside the range and at least one
    // apart.
    EXPECT_GE(written.first, d.lo);
    EXPECT_LE(written.second, d.hi);
    EXPECT_GE(written.second - written.first, 1);
  }
}

TEST(RangeSliderRulesTest, TypedLimitsKeepAGapOfOne) {
  // The last argument is the other limit, and the typed one stops one short of it: 300 against an
  // upper limit of 200 becomes 199.
  EXPECT_EQ(typedLowerLimit(300, 1, 10000, 200), 199);
  EXPECT_EQ(typedUpperLimit(50, 1, 10000, 100), 101);
  EXPECT_EQ(typedLowerLimit(150, 1, 10000, 200), 150);
  EXPECT_EQ(typedLowerLimit(-9, 1, 10000, 200), 1);
  EXPECT_EQ(typedUpperLimit(LLONG_MAX, 1, 10000, 100), 10000);
  // A current limit outside the range: the bound itself is kept inside it.
  EXPECT_EQ(typedLowerLimit(5000, 1, 10000, 90000), 5000);
  // One above the other limit would be -39, which lies below the range, so only the range itself
  // bounds the typed 3.
  EXPECT_EQ(typedUpperLimit(3, 1, 10000, -40), 3);
  EXPECT_EQ(typedLowerLimit(5, 10, 3, 8), std::nullopt);
}

TEST(RangeSliderRulesTest, EqualablePairsStayInTheRange) {
  // Each end is rounded and clamped by itself, so 7.6 and 7.4 come out as 8 and 7.
  EXPECT_EQ(draggedEqualableValues(7.6, 7.4, 1, 128), (std::pair{8, 7}));
  EXPECT_EQ(draggedEqualableValues(40.2, 40.2, 1, 128), (std::pair{40, 40})) << "no gap between the two";
  EXPECT_EQ(draggedEqualableValues(-3, 500, 1, 128), (std::pair{1, 128}));

  struct Case {
    const char* name;
    bool lower;
    long long typed;
    int lo, hi, other;
    std::optional<int> written;
  };
  // The typed value is held between the range and the other value, and may equal it. With an upper
  // value of 10 on 1..4, a typed lower 8 stops at 4. If the other value leaves no room, as an
  // upper value of 3 on 5..10 does, there is no result.
  const std::vector<Case> cases = {
      {"lower above the upper value", true, 10, 1, 128, 4, 4},
      {"lower inside", true, 3, 1, 128, 4, 3},
      {"lower equal to the upper", true, 4, 1, 128, 4, 4},
      {"lower below the range", true, -2, 1, 4, 3, 1},
      {"lower while the upper lies above the range", true, 8, 1, 4, 10, 4},
      {"lower while the upper lies below the range", true, 2, 5, 10, 3, std::nullopt},
      {"upper below the lower value", false, 2, 1, 128, 8, 8},
      {"upper inside", false, 64, 1, 128, 8, 64},
      {"upper above the range", false, LLONG_MAX, 1, 128, 8, 128},
      {"upper while the lower lies below the range", false, 0, 1, 4, -3, 1},
      {"upper while the lower lies above the range", false, 9, 1, 4, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int> written =
        c.lower ? typedEqualableLower(c.typed, c.lo, c.hi, c.other) : typedEqualableUpper(c.typed, c.lo, c.hi, c.other);
    EXPECT_EQ(written, c.written);
  }
}

TEST(ExposureTimeTextTest, DisplayInEitherUnit) {
  struct Case {
    std::optional<int> value;
    TimeUnit unit;
    const char* text;
  };
  // Milliseconds have exactly three decimals, so no microsecond is lost. The sign must survive a
  // whole part of zero: -1 is shown as -0.001.
  const std::vector<Case> cases = {
      {std::nullopt, TimeUnit::milliseconds, "--"}, {16666, TimeUnit::microseconds, "16666"},
      {16666, TimeUnit::milliseconds, "16.666"},    {1500, TimeUnit::milliseconds, "1.500"},
      {10, TimeUnit::milliseconds, "0.010"},        {0, TimeUnit::milliseconds, "0.000"},
      {-1, TimeUnit::milliseconds, "-0.001"},       {INT_MAX, TimeUnit::milliseconds, "2147483.647"},
  };
  for (const Case& c : cases) EXPECT_EQ(exposureDisplayText(c.value, c.unit), c.text);
  EXPECT_EQ(exposureStepUs(TimeUnit::microseconds), 1);
  EXPECT_EQ(exposureStepUs(TimeUnit::milliseconds), 1000);
}

// "1500" or the message, for readable failures.
std::string entryText(const ExposureEntry& entry) {
  // The quotes keep a message from being mistaken for a number. When a value is present, the error
  // text takes no part in the comparison.
  return entry.valueUs ? std::to_string(*entry.valueUs) : "\"" + entry.error + "\"";
}

TEST(ExposureTimeTextTest, SubmittedTexts) {
  const std::string micro = "\xC2\xB5s";
  struct Case {
    const char* text;
    TimeUnit unit;
    int min, max;
    ExposureEntry entry;
  };
  const ExposureEntry invalid{std::nullopt, "Invalid number format"};
  const ExposureEntry outOfRangeUs{std::nullopt, "Value must be between 10 and 33000 " + micro};
  const ExposureEntry outOfRangeMs{std::nullopt, "Value must be between 0.010 and 33.000 ms"};
  // Typed values are rounded to the nearest microsecond: 0.0005 ms is half of one and gives 1. The
  // range is checked after that, so 1e12 is a number out of range, while 1e400, too large for a
  // double, is an invalid format.
  const std::vector<Case> cases = {
      {"2.0004", TimeUnit::milliseconds, 0, 33000, {2000, {}}},
      {"0.0005", TimeUnit::milliseconds, 0, 33000, {1, {}}},
      {" 1.5 ", TimeUnit::milliseconds, 0, 33000, {1500, {}}},
      {"16666", TimeUnit::microseconds, 10, 33000, {16666, {}}},
      {"20.5", TimeUnit::microseconds, 10, 33000, {21, {}}},
      {"1e3", TimeUnit::microseconds, 10, 33000, {1000, {}}},
      {".5", TimeUnit::milliseconds, 10, 33000, {500, {}}},
      {"40000", TimeUnit::microseconds, 10, 33000, outOfRangeUs},
      {"40", TimeUnit::milliseconds, 10, 33000, outOfRangeMs},
      {"1e12", TimeUnit::microseconds, 10, 33000, outOfRangeUs},
      {"-5", TimeUnit::microseconds, 10, 33000, outOfRangeUs},
      {"abc", TimeUnit::microseconds, 10, 33000, invalid},
      {"nan", TimeUnit::microseconds, 10, 33000, invalid},
      {"inf", TimeUnit::microseconds, 10, 33000, invalid},
      {"Infinity", TimeUnit::milliseconds, 10, 33000, invalid},
      {"1e400", TimeUnit::microseconds, 10, 33000, invalid},
      {"1,5", TimeUnit::milliseconds, 10, 33000, invalid},
      {"0x10", TimeUnit::microseconds, 10, 33000, invalid},
      {"", TimeUnit::microseconds, 10, 33000, invalid},
      {"+1.5", TimeUnit::milliseconds, 0, 33000, {1500, {}}},
      {"1.5.0", TimeUnit::milliseconds, 0, 33000, invalid},
  };
  // A locale whose decimal separator is a comma reads the same texts the same way.
  if (!kvtest::localeInstalled(kvtest::kCommaDecimalLocale)) {
    // The skip leaves the whole test, so the rows are not run under the C locale either.
    GTEST_SKIP() << kvtest::kCommaDecimalLocale << " is not installed (scripts/setup.sh generates it)";
  }
  for (const char* locale : {"C", kvtest::kCommaDecimalLocale}) {
    kvtest::ScopedProcessLocale scoped(locale);
    // Stops here if the locale did not take effect, since the rows would then pass without having
    // met a decimal comma.
    ASSERT_TRUE(scoped.active()) << locale;
    SCOPED_TRACE(locale);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(entryText(parseExposureEntry(c.text, c.unit, c.min, c.max)), entryText(c.entry));
    }
  }
}

TEST(ExposureTimeTextTest, StepsStayWithinTheRange) {
  struct Case {
    int current, direction, step;
    std::optional<int> next;
  };
  // A step that overshoots lands on the bound: 500 minus 1000 gives 10. With no way to go in that
  // direction there is no result, and 40000 is not pulled back to 33000 by a step up.
  const std::vector<Case> cases = {
      {1500, +1, 1000, 2500},       {1500, -1, 1, 1499},
      {32500, +1, 1000, 33000},  // past the maximum: the maximum
      {33000, +1, 1, std::nullopt}, {10, -1, 1, std::nullopt},
      {500, -1, 1000, 10},          {40000, +1, 1, std::nullopt},  // beyond the maximum already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.direction << "x" << c.step);
    EXPECT_EQ(steppedExposure(c.current, c.direction, c.step, 10, 33000), c.next);
  }
  EXPECT_EQ(steppedExposure(5, 1, 1, 10, 3), std::nullopt);
}

}  // namespace
}  // namespace kv
