/*
 * Runs the selected gtest cases one after another, each in a fresh process of the same program,
 * and prints a gtest-like report. The parent lists the registered tests, applies filter, disabled
 * and shard rules itself, then spawns the program once per name with a filter for that name. An
 * environment variable marks the child, which takes the mark and can swap gtest's printer for one
 * that prints failures without run and result lines. The outcome comes back as exit code or
 * signal. Selection must follow gtest's flag parsing, and the printer must be swapped before the
 * tests run.
 */
#include "main/test_case_processes.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

// POSIX leaves this declaration to the program. Passing it to posix_spawn is what carries the
// setenv and unsetenv calls below into the case processes.
extern char** environ;

namespace kvtest {
namespace {

constexpr const char* kCaseProcessVariable = "KOVIRA_TEST_CASE_PROCESS";
// The second pattern catches names whose marker follows a slash, such as Inst/DISABLED_Foo from a
// parameterised suite.
constexpr const char* kDisabledFilter = "DISABLED_*:*/DISABLED_*";

// gtest's glob: '*' any run of characters, '?' any one.
bool patternMatches(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (*pattern == '*') {
      // The star matches nothing at first; its place and the current name position are kept for a
      // later retry.
      star = pattern++;
      resume = name;
    } else if (star) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "*b" against "abb", the star takes "a", then "ab", and the final b matches. Going back to
      // the last star is enough, so no recursion is needed.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so the match holds only if nothing but stars was left in the pattern.
  return *pattern == '\0';
}

// Tries the colon-separated patterns in turn. An empty piece, as after a trailing colon, matches
// only an empty name and so selects no test.
bool matchesAnyPattern(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = patterns.find(':', start);
    const std::string pattern = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (patternMatches(pattern.c_str(), name.c_str())) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Accepts one or two leading dashes, but only the form with "=".
bool isFlag(const std::string& argument, const std::string& flag) {
  return startsWith(argument, "--gtest_" + flag + "=") || startsWith(argument, "-gtest_" + flag + "=");
}

// Unset and empty both give the fallback, while text that is no number becomes 0 through atoi. A
// shard count of 0 then means no sharding in selectTests.
int environmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

std::string plural(int count, const char* noun) { return std::to_string(count) + " " + noun + (count == 1 ? "" : "s"); }

enum class Outcome { passed, skipped, failed };

// Runs one case process to its end; `ending` describes an end other than a plain pass or failure.
Outcome runCase(const std::string& program, const std::vector<std::string>& arguments, std::string* ending) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // posix_spawn wants char* but doesn't write to the strings. The pointers borrow from
  // `arguments`, which outlives the call.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The child writes to the same stdout and stderr. Without the flush, its output could appear
  // ahead of the RUN line still buffered here.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  // posix_spawn returns its error number, hence strerror(spawned) rather than errno. The program
  // is taken as a path, without a PATH search.
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    *ending = std::string("could not start ") + program + ": " + std::strerror(spawned);
    return Outcome::failed;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handled by the parent can interrupt the wait; the child still exists then, so the
    // wait is repeated.
    if (errno != EINTR) {
      *ending = std::string("lost its process: ") + std::strerror(errno);
      return Outcome::failed;
    }
  }
  if (WIFSIGNALED(status)) {
    *ending =
        "its process ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return Outcome::failed;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 0) return Outcome::passed;
  if (code == kSkippedCaseExitCode) return Outcome::skipped;
  // gtest exits with 1 for ordinary failures, which the child has already printed. Another code,
  // such as 3 from a library calling exit(3), needs its own line in the report.
  if (code != 1) *ending = "its process ended with exit code " + std::to_string(code);
  return Outcome::failed;
}

std::string suiteOf(const std::string& name) { return name.substr(0, name.find('.')); }

// gtest's printer without the run and result lines: what failed, and why.
class FailurePrinter : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (result.type() == ::testing::TestPartResult::kSuccess) return;
    // gtest gives a null file name and a negative line when the place is unknown, so both are
    // checked before use.
    std::string where = result.file_name() ? result.file_name() : "unknown file";
    if (result.line_number() >= 0) where += ":" + std::to_string(result.line_number());
    std::printf("%s: %s\n%s\n", where.c_str(), result.skipped() ? "Skipped" : "Failure", result.message());
    // Flushed at once so the message survives if the case crashes later.
    std::fflush(stdout);
  }
};

}  // namespace

bool matchesTestFilter(const std::string& name, const std::string& filter) {
  // The first dash splits the filter: "A.*-A.x:A.y" means all of A except x and y. With nothing
  // before the dash, as in "-Slow.*", the positive part becomes "*".
  const std::size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? std::string() : filter.substr(dash + 1);
  if (positive.empty()) positive = "*";
  return matchesAnyPattern(name, positive) && !(dash != std::string::npos && matchesAnyPattern(name, negative));
}

std::vector<std::string> selectTests(const std::vector<std::string>& names, const std::string& filter,
                                     bool alsoRunDisabled, int shardCount, int shardIndex) {
  std::vector<std::string> selected;
  int runnable = 0;
  for (const auto& name : names) {
    const std::size_t dot = name.find('.');
    // Suite and test name are checked separately, since either can carry the disabled marker at
    // its start.
    const bool disabled = matchesAnyPattern(name.substr(0, dot), kDisabledFilter) ||
                          matchesAnyPattern(name.substr(dot + 1), kDisabledFilter);
    if ((disabled && !alsoRunDisabled) || !matchesTestFilter(name, filter)) continue;
    // Tests are dealt in turn, counting just those that passed the checks above. With five
    // runnable tests and two shards, index 1 gets the second and fourth. Shards agree only if they
    // all see the same names in the same order.
    if (shardCount <= 1 || runnable % shardCount == shardIndex) selected.push_back(name);
    ++runnable;
  }
  return selected;
}

std::vector<std::string> caseArguments(const std::vector<std::string>& arguments, const std::string& name) {
  std::vector<std::string> result;
  for (const auto& argument : arguments) {
    // The caller's filter gives way to the single test name. The output flag is dropped because
    // the case processes would otherwise overwrite one another's report. Other flags pass through,
    // including the one that lets a disabled test run in its child.
    if (!isFlag(argument, "filter") && !isFlag(argument, "output")) result.push_back(argument);
  }
  result.push_back("--gtest_filter=" + name);
  return result;
}

std::vector<std::string> selectedTests() {
  std::vector<std::string> names;
  const ::testing::UnitTest& program = *::testing::UnitTest::GetInstance();
  // The total counts include disabled and filtered tests, so the decision is left to selectTests.
  for (int suite = 0; suite < program.total_test_suite_count(); ++suite) {
    const ::testing::TestSuite& tests = *program.GetTestSuite(suite);
    for (int test = 0; test < tests.total_test_count(); ++test) {
      names.push_back(std::string(tests.name()) + "." + tests.GetTestInfo(test)->name());
    }
  }
  const int shardCount = environmentNumber("GTEST_TOTAL_SHARDS", 1);
  const int shardIndex = environmentNumber("GTEST_SHARD_INDEX", 0);
  return selectTests(names, GTEST_FLAG_GET(filter), GTEST_FLAG_GET(also_run_disabled_tests), shardCount, shardIndex);
}

int runEachTestInItsOwnProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& names) {
  using Clock = std::chrono::steady_clock;
  const auto msSince = [](Clock::time_point start) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  std::set<std::string> suites;
  for (const auto& name : names) suites.insert(suiteOf(name));
  const std::string filter = GTEST_FLAG_GET(filter);
  if (filter != "*") std::printf("Note: Google Test filter = %s\n", filter.c_str());
  std::printf("[==========] Running %s from %s, each in a process of its own.\n",
              plural(static_cast<int>(names.size()), "test").c_str(),
              plural(static_cast<int>(suites.size()), "test suite").c_str());
  // The shard was dealt when the tests were selected: a case process runs its one test.
  if (const char* status = std::getenv("GTEST_SHARD_STATUS_FILE")) std::ofstream{status};
  // The children inherit this environment. With the shard variables still set, gtest would shard
  // again inside each child: its one test has position 0, so any shard index but 0 would run
  // nothing and still report success.
  unsetenv("GTEST_TOTAL_SHARDS");
  unsetenv("GTEST_SHARD_INDEX");
  unsetenv("GTEST_SHARD_STATUS_FILE");
  setenv(kCaseProcessVariable, "1", 1);
  const Clock::time_point runStart = Clock::now();
  std::vector<std::string> skipped;
  std::vector<std::string> failed;
  for (const auto& name : names) {
    std::printf("[ RUN      ] %s\n", name.c_str());
    const Clock::time_point start = Clock::now();
    std::string ending;
    std::vector<std::string> caseArgv = caseArguments(arguments, name);
    // `arguments` doesn't hold the program name, which has to stand first in argv.
    caseArgv.insert(caseArgv.begin(), program);
    // Blocks until the child has ended, so cases never overlap and their output stays together.
    const Outcome outcome = runCase(program, caseArgv, &ending);
    if (!ending.empty()) std::printf("%s\n", ending.c_str());
    const char* label = outcome == Outcome::passed    ? "[       OK ]"
                        : outcome == Outcome::skipped ? "[  SKIPPED ]"
                                                      : "[  FAILED  ]";
    std::printf("%s %s (%lld ms)\n", label, name.c_str(), msSince(start));
    if (outcome == Outcome::skipped) skipped.push_back(name);
    if (outcome == Outcome::failed) failed.push_back(name);
  }
  unsetenv(kCaseProcessVariable);
  const int total = static_cast<int>(names.size());
  std::printf("[==========] %s from %s ran. (%lld ms total)\n", plural(total, "test").c_str(),
              plural(static_cast<int>(suites.size()), "test suite").c_str(), msSince(runStart));
  // Passed is what remains: 10 tests with 1 skipped and 2 failed give 7.
  std::printf("[  PASSED  ] %s.\n", plural(total - static_cast<int>(skipped.size() + failed.size()), "test").c_str());
  if (!skipped.empty()) {
    std::printf("[  SKIPPED ] %s, listed below:\n", plural(static_cast<int>(skipped.size()), "test").c_str());
    for (const auto& name : skipped) std::printf("[  SKIPPED ] %s\n", name.c_str());
  }
  if (!failed.empty()) {
    std::printf("[  FAILED  ] %s, listed below:\n", plural(static_cast<int>(failed.size()), "test").c_str());
    for (const auto& name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    std::printf("\n%2d FAILED %s\n", static_cast<int>(failed.size()), failed.size() == 1 ? "TEST" : "TESTS");
  }
  std::fflush(stdout);
  // Skipped tests don't fail the run, and neither does an empty selection.
  return failed.empty() ? 0 : 1;
}

// Reads and clears the mark in one step, so programs started by the test don't inherit it. A
// second call returns false, so the caller has to keep the answer.
bool takeCaseProcessMark() {
  const char* mark = std::getenv(kCaseProcessVariable);
  const bool marked = mark && std::strcmp(mark, "1") == 0;
  unsetenv(kCaseProcessVariable);
  return marked;
}

void printOnlyFailures() {
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  // Release gives up ownership, so the old printer is deleted here; Append takes ownership of the
  // new one.
  delete listeners.Release(listeners.default_result_printer());
  listeners.Append(new FailurePrinter);
}

}  // namespace kvtest
