/*
 * Checks filter matching, test selection and argument rewriting as plain functions, then the whole
 * runner by starting this program a second time. The disabled CaseProcessesRun tests exist for
 * that second run: an ordinary run leaves them out, while runCases names them and asks for
 * disabled tests too. Two of them share markLeft, which tells whether they ran in one process; the
 * others fail, skip or die by a signal, and the last test looks for these outcomes in the captured
 * output.
 */
#include "main/test_case_processes.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <string>
#include <vector>

#include "support/this_program_run.h"

namespace {

struct FilterCase {
  const char* filter;
  const char* name;
  bool matches;
};

// A pattern has to cover the whole name, so "Suite.Tes" fails, and '?' stands for exactly one
// character. A filter that starts with '-' takes in everything but its negatives. Patterns after
// the '-' are all negative, so the last part of "Suite.*-*.Other:*.Third" drops Suite.Third.
TEST(TestCaseProcessesTest, TheFilterMatchesAsGtestsDoes) {
  const FilterCase cases[] = {
      {"*", "Suite.Test", true},
      {"Suite.Test", "Suite.Test", true},
      {"Suite.Tes", "Suite.Test", false},
      {"Suite.*", "Suite.Test", true},
      {"Suite.*", "Other.Test", false},
      {"*.T?st", "Suite.Test", true},
      {"*.T?st", "Suite.Tst", false},
      {"Other.*:Suite.*", "Suite.Test", true},
      {"-Suite.Test", "Suite.Test", false},
      {"-Suite.Test", "Suite.Other", true},
      {"Suite.*-*.Other:*.Third", "Suite.Third", false},
      {"Suite.*-*.Other:*.Third", "Suite.Test", true},
      {"Every/Param.Case/*", "Every/Param.Case/Two", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvtest::matchesTestFilter(c.name, c.filter), c.matches) << c.filter << " on " << c.name;
  }
}

TEST(TestCaseProcessesTest, SelectionLeavesDisabledTestsOutUnlessAskedAndDealsShardsAsGtestDoes) {
  const std::vector<std::string> names = {"A.One",  "A.DISABLED_Two", "DISABLED_B.Three", "C/DISABLED_P.Four/0",
                                          "A.Five", "A.Six",          "D.Seven"};
  EXPECT_EQ(kvtest::selectTests(names, "*", false), (std::vector<std::string>{"A.One", "A.Five", "A.Six", "D.Seven"}));
  EXPECT_EQ(kvtest::selectTests(names, "A.*", true),
            (std::vector<std::string>{"A.One", "A.DISABLED_Two", "A.Five", "A.Six"}));
  EXPECT_EQ(kvtest::selectTests(names, "*", false, 2, 0), (std::vector<std::string>{"A.One", "A.Six"}));
  EXPECT_EQ(kvtest::selectTests(names, "*", false, 2, 1), (std::vector<std::string>{"A.Five", "D.Seven"}));
}

TEST(TestCaseProcessesTest, ACaseProcessGetsTheProgramsArgumentsWithItsOwnFilterAndNoReportFile) {
  EXPECT_EQ(
      kvtest::caseArguments({"--gtest_filter=A.*", "-platform", "offscreen", "--gtest_output=xml:r.xml",
                             "--gtest_also_run_disabled_tests", "-gtest_filter=B.*"},
                            "A.One"),
      (std::vector<std::string>{"-platform", "offscreen", "--gtest_also_run_disabled_tests", "--gtest_filter=A.One"}));
}

// Run by the next test, each in a process of its own when the runner works.
bool markLeft = false;
TEST(CaseProcessesRun, DISABLED_LeavesAMark) { markLeft = true; }
// Unless told to shuffle, gtest runs a suite's tests in the order they are defined, so in a shared
// process markLeft would already be true here.
TEST(CaseProcessesRun, DISABLED_FindsNoMark) { EXPECT_FALSE(markLeft) << "the test before ran in this process"; }
TEST(CaseProcessesRun, DISABLED_Fails) { FAIL() << "failing on purpose"; }
TEST(CaseProcessesRun, DISABLED_Skips) { GTEST_SKIP() << "skipping on purpose"; }
// Killed rather than aborted: no core file is left behind.
TEST(CaseProcessesRun, DISABLED_IsKilled) { std::raise(SIGKILL); }

kvtest::ProgramRun runCases(const QString& filter) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Turns on one process per test whatever default the program was built with.
  environment.insert("KOVIRA_TEST_CASE_PROCESSES", "1");
  return kvtest::runThisProgram({"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter}, environment, 120000);
}

TEST(TestCaseProcessesTest, EachSelectedTestRunsInAProcessOfItsOwnAndTheRunReportsEveryOutcome) {
  const kvtest::ProgramRun passing = runCases("CaseProcessesRun.DISABLED_LeavesAMark:*.DISABLED_FindsNoMark");
  ASSERT_TRUE(passing.finished) << passing.output.toStdString();
  EXPECT_EQ(passing.exitCode, 0) << passing.output.toStdString();
  const qsizetype run = passing.output.indexOf("[ RUN      ] CaseProcessesRun.DISABLED_LeavesAMark\n");
  // indexOf gives -1 for missing text, which would let the order check below pass without a run
  // line.
  EXPECT_GE(run, 0) << passing.output.toStdString();
  EXPECT_GT(passing.output.indexOf("[       OK ] CaseProcessesRun.DISABLED_LeavesAMark ("), run)
      << passing.output.toStdString();
  EXPECT_TRUE(passing.output.contains("[       OK ] CaseProcessesRun.DISABLED_FindsNoMark ("))
      << passing.output.toStdString();
  EXPECT_TRUE(passing.output.contains("[==========] 2 tests from 1 test suite ran.")) << passing.output.toStdString();
  EXPECT_TRUE(passing.output.contains("[  PASSED  ] 2 tests.\n")) << passing.output.toStdString();

  // Two of the five tests pass, one skips and two fail, so the run exits with 1; the killed case
  // must not bring down the runner.
  const kvtest::ProgramRun mixed = runCases("CaseProcessesRun.*");
  ASSERT_TRUE(mixed.finished) << mixed.output.toStdString();
  EXPECT_FALSE(mixed.crashed);
  EXPECT_EQ(mixed.exitCode, 1) << mixed.output.toStdString();
  // The result lines with a time are cut at "(" because the time varies.
  const QString expected[] = {
      "[       OK ] CaseProcessesRun.DISABLED_FindsNoMark (",
      "failing on purpose\n[  FAILED  ] CaseProcessesRun.DISABLED_Fails (",
      "skipping on purpose\n[  SKIPPED ] CaseProcessesRun.DISABLED_Skips (",
      "its process ended by signal 9 (Killed)\n[  FAILED  ] CaseProcessesRun.DISABLED_IsKilled (",
      "[  PASSED  ] 2 tests.\n"
      "[  SKIPPED ] 1 test, listed below:\n"
      "[  SKIPPED ] CaseProcessesRun.DISABLED_Skips\n"
      "[  FAILED  ] 2 tests, listed below:\n"
      "[  FAILED  ] CaseProcessesRun.DISABLED_Fails\n"
      "[  FAILED  ] CaseProcessesRun.DISABLED_IsKilled\n"
      "\n 2 FAILED TESTS\n",
  };
  for (const QString& text : expected) EXPECT_TRUE(mixed.output.contains(text)) << text.toStdString();
  // The case processes print no run lines of their own.
  EXPECT_EQ(mixed.output.count("[ RUN      ]"), 5) << mixed.output.toStdString();
}

}  // namespace
