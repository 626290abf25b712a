/*
 * Checks how an edit to a number field is cleaned up, using a table of proposed texts with the
 * text and selection that must come out. Letters, spaces and extra points go, and a minus ends up
 * in front.
 */
#include <gtest/gtest.h>

#include "presentation/input/number_input_formatter.h"

namespace kv {
namespace {

TEST(NumberInputFormatterTest, Cases) {
  struct Case {
    const char* what;
    TextEditingValue proposed;
    TextEditingValue expected;
  };
  // Each value holds text, selection base and selection extent. Dropped characters send the caret
  // to the end: 1.-2. becomes -1.2 with the caret at 4. In 1-2 the minus only moves, so the caret
  // stays at 2.
  const Case cases[] = {
      {"empty stays empty", {"", 0, 0}, {"", 0, 0}},
      {"plain number unchanged with its own selection", {"123", 1, 3}, {"123", 1, 3}},
      {"letters removed, caret at end", {"12a3", 3, 3}, {"123", 3, 3}},
      {"minus moves to the front, caret stays", {"1-2", 2, 2}, {"-12", 2, 2}},
      {"double minus becomes one", {"--5", 2, 2}, {"-5", 2, 2}},
      {"second minus does not toggle back", {"-1-", 3, 3}, {"-1", 2, 2}},
      {"several points: first stays, caret at end", {"1.2.3", 2, 2}, {"1.23", 4, 4}},
      {"points and minus together", {"1.-2.", 1, 1}, {"-1.2", 4, 4}},
      {"lone minus accepted", {"-", 1, 1}, {"-", 1, 1}},
      {"lone point accepted", {".", 1, 1}, {".", 1, 1}},
      {"only junk empties the text", {"ab", 2, 2}, {"", 0, 0}},
      {"spaces removed", {" 4 ", 0, 3}, {"4", 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old value is the same for all cases, so the expected results depend on the proposed edit
    // alone.
    const TextEditingValue got = NumberInputFormatter::formatEditUpdate({"9", 1, 1}, c.proposed);
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.selectionBase, c.expected.selectionBase);
    EXPECT_EQ(got.selectionExtent, c.expected.selectionExtent);
  }
}

}  // namespace
}  // namespace kv
