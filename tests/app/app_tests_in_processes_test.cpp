// This program run by hand with several tests selected: the first of the control mode panel tests
// unplugs a simulated camera that the second one picks, which only a process of its own gives back.

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include "support/this_program_run.h"

namespace {

TEST(AppTestsInProcessesTest, TestsThatChangeTheApplicationsProcessPassWhenRunTogether) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("KOVIRA_TEST_CASE_PROCESSES");
  const kvtest::ProgramRun run = kvtest::runThisProgram({"--gtest_filter=ControlModePanelTest.*"}, environment, 240000);
  ASSERT_TRUE(run.finished) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_GE(run.output.count("[       OK ] ControlModePanelTest."), 2) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains("[  FAILED  ]")) << run.output.toStdString();
}

}  // namespace
