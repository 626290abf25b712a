#pragma once

// Runs each test a program selects in a process of its own, one after another, and reports them as
// gtest does. The application's tests need it: the application starts its process-wide parts once
// (the logger and its folder under the first HOME, the window and clean-up services, the service
// locator, the stand-in cameras a test unplugged or updated), so a second test in the same process
// finds the first one's state.

#include <string>
#include <vector>

namespace kvtest {

// The exit status of a case process whose test was skipped.
inline constexpr int kSkippedCaseExitCode = 77;

// True when the full test name `name` ("Suite.Test") matches the gtest filter `filter`
// ("A.*:B.?-C.*": positive patterns, then after a '-' negative ones).
bool matchesTestFilter(const std::string& name, const std::string& filter);

// The names among `names` (in the program's order) that a run with `filter` runs: disabled tests
// only with `alsoRunDisabled`, and of the rest only shard `shardIndex` of `shardCount`, as gtest
// deals them.
std::vector<std::string> selectTests(const std::vector<std::string>& names, const std::string& filter,
                                     bool alsoRunDisabled, int shardCount = 1, int shardIndex = 0);

// The arguments of the process that runs `name` alone: the program's own ones without their
// filter and report file, then the filter naming `name`.
std::vector<std::string> caseArguments(const std::vector<std::string>& arguments, const std::string& name);

// After InitGoogleTest: the tests this run selects (by the filter, the disabled-tests flag and the
// environment's shard).
std::vector<std::string> selectedTests();

// Runs `program` with caseArguments(arguments, name) for each of `names` in turn, printing gtest's
// run, result and summary lines around their output; 0 when every test passed or was skipped. The
// shard `names` came from is not passed on.
int runEachTestInItsOwnProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<std::string>& names);

// True in a process runEachTestInItsOwnProcess started (read once: the processes this one starts
// are not case processes). Such a process prints only the failures of its test.
bool takeCaseProcessMark();
void printOnlyFailures();

}  // namespace kvtest
