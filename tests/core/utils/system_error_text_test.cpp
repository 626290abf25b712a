/*
 * Checks that error numbers give the same fixed English texts under two process locales, and that
 * a number without a text of its own comes back as the word "error" and the number.
 */
#include "core/utils/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/process_locale.h"

namespace kv {
namespace {

// The window's texts are English: an errno reads the same under a German locale as under C.
TEST(SystemErrorTextTest, EnglishWhateverTheProcessLocale) {
  struct Case {
    int errorNumber;
    const char* text;
  };
  const std::vector<Case> cases = {
      {ENOENT, "No such file or directory"},        {EACCES, "Permission denied"}, {EROFS, "Read-only file system"},
      {ENOSPC, "No space left on device"},          {ENOTDIR, "Not a directory"},  {EISDIR, "Is a directory"},
      {ELOOP, "Too many levels of symbolic links"}, {987654, "error 987654"},
  };
  // The skip has to come before the loop: a locale that is not installed cannot become active and
  // would fail the assertion there.
  if (!kvtest::localeInstalled(kvtest::kCommaDecimalLocale)) {
    GTEST_SKIP() << kvtest::kCommaDecimalLocale << " is not installed (scripts/setup.sh generates it)";
  }
  for (const char* locale : {"C", kvtest::kCommaDecimalLocale}) {
    kvtest::ScopedProcessLocale scoped(locale);
    ASSERT_TRUE(scoped.active()) << locale;
    SCOPED_TRACE(locale);
    for (const Case& c : cases) EXPECT_EQ(systemErrorText(c.errorNumber), c.text);
  }
}

}  // namespace
}  // namespace kv
