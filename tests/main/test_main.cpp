// Test runner: the tests run on the main thread with a Qt application object.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/platform/ending_threads.h"
#include "main/test_case_processes.h"
#include "support/local_requests_only.h"

#if KOVIRA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

// Whether the program runs each of several selected tests in a process of its own (the application
// tests); KOVIRA_TEST_CASE_PROCESSES=1 or 0 in the environment decides instead.
#ifndef KOVIRA_TEST_CASE_PROCESSES
#define KOVIRA_TEST_CASE_PROCESSES 0
#endif

namespace {

bool runsTestsInProcessesOfTheirOwn() {
  const QByteArray chosen = qgetenv("KOVIRA_TEST_CASE_PROCESSES");
  return chosen.isEmpty() ? KOVIRA_TEST_CASE_PROCESSES != 0 : chosen != "0";
}

// How long the threads that the tests left ending (stream workers, idle pool threads) may take to end.
constexpr int kThreadsEndMs = 30000;

}  // namespace

// Read by the address sanitizer's run-time before main. Its __tls_get_addr hook (GCC 12) takes a
// thread's dynamic TLS block that lies 16 bytes past a page's start for one of glibc 2.18's, reads
// its bounds from the 16 bytes before it, and the leak check at exit then reads those bounds and
// breaks ("Tracer caught signal 11"). Without the hook the blocks are still found through glibc's
// own pointers to them.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool caseProcess = kvtest::takeCaseProcessMark();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  const bool help = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?" ||
           argument == "--gtest_help";
  });
  if (!caseProcess && !help && runsTestsInProcessesOfTheirOwn() && !GTEST_FLAG_GET(list_tests)) {
    const std::vector<std::string> tests = kvtest::selectedTests();
    if (tests.size() > 1) return kvtest::runEachTestInItsOwnProcess("/proc/self/exe", arguments, tests);
  }
  if (caseProcess) kvtest::printOnlyFailures();
  // Test processes run side by side: each gets a temporary folder of its own, so folders that the
  // stand-ins keep under TMPDIR (the capture folder, for one) are never shared between them.
  QTemporaryDir processTemp(QDir::tempPath() + "/kovira_test_XXXXXX");
  if (processTemp.isValid()) qputenv("TMPDIR", processTemp.path().toUtf8());
  // No test sends anything beyond this machine.
  kvtest::LocalRequestsOnly::install();
  TestApplication app(argc, argv);
  int result = RUN_ALL_TESTS();
  // The leak check at exit stops every thread and breaks on one that ends meanwhile.
  if (!kv::endThreadsBeforeExit(kThreadsEndMs)) {
    std::fprintf(stderr, "Threads were still working %d s after the tests; they are left running\n",
                 kThreadsEndMs / 1000);
  }
  const auto refused = kvtest::LocalRequestsOnly::refusedHosts();
  if (!refused.empty()) {
    std::string hosts;
    for (const auto& host : std::set<std::string>(refused.begin(), refused.end())) {
      hosts += (hosts.empty() ? "" : ", ") + host;
    }
    std::fprintf(stderr, "FAILED: %zu request(s) to hosts beyond this machine were refused: %s\n", refused.size(),
                 hosts.c_str());
    result = 1;
  }
  const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
  if (caseProcess && result == 0 && program.skipped_test_count() > 0 && program.successful_test_count() == 0) {
    return kvtest::kSkippedCaseExitCode;
  }
  return result;
}
