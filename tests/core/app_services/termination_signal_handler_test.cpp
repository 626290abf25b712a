#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/termination_watchdog.h"
#include "core/app_services/window_service.h"
#include "core/platform/async.h"
#include "core/platform/file_work_pool.h"
#include "core/utils/app_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/platform_paths.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/process_state.h"

namespace kv {
namespace {

// Set for the process that the held-process test starts: the limit in milliseconds, and what
// holds it (see DISABLED_HeldUntilTerminated).
constexpr const char* kChildLimitVariable = "KOVIRA_HELD_CHILD_LIMIT_MS";
constexpr const char* kChildHoldVariable = "KOVIRA_HELD_CHILD_HOLD";
constexpr const char* kHeldLine = "HELD ";
// Set for the process that the watchdog-less test starts: what the watchdog cannot make, and
// whether the process installs the handler.
constexpr const char* kChildMissingVariable = "KOVIRA_CHILD_WATCHDOG_MISSING";
constexpr const char* kChildInstallsVariable = "KOVIRA_CHILD_INSTALLS";
// How much later than its limit a process may end on a busy machine.
constexpr int kBusyMachineSlackMs = 6000;

// Starts this test program to run only `test` (a disabled one), with `variables` set.
void startTestProcess(QProcess& process, const char* test, const std::vector<std::pair<QString, QString>>& variables,
                      const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", home);
  for (const auto& [name, value] : variables) environment.insert(name, value);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", QString("--gtest_filter=") + test});
}

// The text after `mark` on its line of the process's output, once the process has written it.
std::optional<QString> waitForLine(QProcess& process, QByteArray& output, const QByteArray& mark) {
  std::optional<QString> found;
  kvtest::waitUntil(
      [&] {
        output += process.readAllStandardOutput();
        const qsizetype at = output.indexOf(mark);
        const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
        if (end < 0) return process.state() == QProcess::NotRunning;
        found = QString::fromUtf8(output.mid(at + mark.size(), end - at - mark.size()));
        return true;
      },
      60000);
  return found;
}

// Whether the calling thread blocks SIGTERM.
bool blocksTermination() {
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  return sigismember(&current, SIGTERM) == 1;
}

// As a terminal or a session manager sends them: to the process, not to one of its threads.
void sendToThisProcess(int signal) { ::kill(::getpid(), signal); }

// The stack of the child that holdUninterruptibly waits for.
alignas(64) char g_heldChildStack[64 * 1024];

// Shares the memory of the thread that waits for it, so it makes only system calls: it ends with
// the process.
__attribute__((no_sanitize("address"))) int heldChildMain(void*) {
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  for (;;) syscall(SYS_ppoll, nullptr, 0, nullptr, nullptr, 0);
  return 0;
}

// Holds the calling thread in the kernel in a wait that signal handlers do not interrupt, as a
// read of a hung network or FUSE mount does: it waits for a vfork-style child that never ends.
void holdUninterruptibly() {
  clone(heldChildMain, g_heldChildStack + sizeof(g_heldChildStack), CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
}

// A log file on a file system that has stopped answering.
class HangingLogWriter : public LogFileWriter {
 protected:
  bool appendLine(const std::string&) override {
    holdUninterruptibly();
    return false;
  }
};

TEST(TerminationSignalHandlerTest, EachSignalReachesTheCallbackOnTheEventLoopAndIsLogged) {
  kvtest::LogCapture log;
  std::vector<int> received;
  TerminationSignalHandler::install([&](int signal) { received.push_back(signal); });
  sendToThisProcess(SIGTERM);
  EXPECT_TRUE(received.empty()) << "not from inside the signal handler";
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 1; }));
  sendToThisProcess(SIGINT);
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 2; }));
  TerminationSignalHandler::uninstall();

  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
  EXPECT_EQ(log.messages("TerminationSignalHandler"),
            (std::vector<std::string>{"Received SIGTERM, closing the application",
                                      "Received SIGINT, closing the application"}));
}

// A callback that does not end the process: the watchdog does, with 128 + the signal's number,
// unless the handler is uninstalled first.
TEST(TerminationSignalHandlerTest, TheWatchdogEndsTheProcessWhenTheCallbackDoesNotUnlessUninstalled) {
  std::atomic<int> exitCode{-1};
  AppCleanupService::instance().resetForTesting();
  AppCleanupService::instance().setExitFunction([&](int code) { exitCode = code; });
  int received = 0;

  TerminationSignalHandler::install([&](int) { ++received; }, 300);
  sendToThisProcess(SIGINT);
  ASSERT_TRUE(kvtest::waitUntil([&] { return received == 1; }));
  TerminationSignalHandler::uninstall();
  kvtest::pump(1500);
  EXPECT_EQ(exitCode, -1) << "uninstalled before the limit";

  TerminationSignalHandler::install([&](int) { ++received; }, 300);
  sendToThisProcess(SIGTERM);
  EXPECT_TRUE(kvtest::waitUntil([&] { return exitCode != -1; }, 30000));
  TerminationSignalHandler::uninstall();
  EXPECT_EQ(exitCode, 128 + SIGTERM);
  AppCleanupService::instance().resetForTesting();
}

// A program that the application starts once the signals are blocked (a browser it opens) has
// them unblocked, as when started from anywhere else.
TEST(TerminationSignalHandlerTest, AProgramStartedAfterTheBlockHasTheSignalsUnblocked) {
  TerminationSignalHandler::blockInThreadsFromHere();
  QTemporaryDir folder;
  const QString statusPath = folder.path() + "/status";
  QProcess cat;
  cat.setProgram("/bin/cat");
  cat.setArguments({"/proc/self/status"});
  cat.setStandardOutputFile(statusPath);
  const bool started = cat.startDetached();
  // The tests that follow in this process start from the usual mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  TerminationSignalHandler::uninstall();
  ASSERT_TRUE(started);

  QByteArray status;
  EXPECT_TRUE(kvtest::waitUntil(
      [&] {
        QFile file(statusPath);
        status = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return status.contains("\nSigBlk:") && status.endsWith('\n');
      },
      30000));
  const int at = status.indexOf("\nSigBlk:");
  ASSERT_GE(at, 0) << status.toStdString();
  bool ok = false;
  const qulonglong blocked = status.mid(at + 8, status.indexOf('\n', at + 1) - at - 8).trimmed().toULongLong(&ok, 16);
  ASSERT_TRUE(ok) << status.toStdString();
  EXPECT_EQ(blocked & (1ULL << (SIGTERM - 1)), 0u) << "SIGTERM blocked in the started program";
  EXPECT_EQ(blocked & (1ULL << (SIGINT - 1)), 0u) << "SIGINT blocked in the started program";
}

// The process that the next test starts: a log with an entry in its queue, the signal set-up as
// the application has it, then a hold:
//   busy: the user-interface thread never comes back to its event loop;
//   uninterruptible: it waits in the kernel where no signal handler runs (a hung mount);
//   exit: the clean-up runs, and the exit after it hangs in its last log flush;
//   log: the user-interface thread is busy, and every write of the log hangs;
//   startup: the signals are blocked as main does first, and start-up never gets to the set-up;
//   close: the window is closed, and the exit after its clean-up hangs in its last log flush;
//   removal: the window is closed, and the removal of the run's temporary folder hangs;
//   pool: every file work thread hangs, then the window is closed.
TEST(TerminationSignalHandlerProcessTest, DISABLED_HeldUntilTerminated) {
  const int limitMs = qEnvironmentVariableIntValue(kChildLimitVariable);
  const QString hold = qEnvironmentVariable(kChildHoldVariable);
  ASSERT_GT(limitMs, 0) << "started by AHeldProcessEndsAtTheLimitWithItsLogWrittenWhereItCanBe";
  volatile uint64_t spins = 0;
  if (hold == "startup") {
    TerminationSignalHandler::blockInThreadsFromHere();
    std::printf("%s%s\n", kHeldLine, PlatformPaths::getLogDirectoryPath().toUtf8().constData());
    std::fflush(stdout);
    for (;;) spins = spins + 1;
  }
  if (hold == "log") {
    AppLogger::Options options;
    options.writer = std::make_unique<HangingLogWriter>();
    AppLogger::setInstance(new AppLogger(std::move(options)));
  }
  kvtest::run(AppLogger::instance().initialize());
  if (hold == "exit" || hold == "close") AppCleanupService::instance().setFinalFlush([] { holdUninterruptibly(); });
  if (hold == "removal") AppCleanupService::instance().setRemoveRunFolder([] { holdUninterruptibly(); });
  if (hold == "pool") {
    static std::promise<void> never;
    static const std::shared_future<void> held = never.get_future().share();
    for (int i = 0; i < fileWorkPool()->maxThreadCount(); ++i) fileWorkPool()->start([] { held.wait(); });
    ASSERT_TRUE(
        kvtest::waitUntil([] { return fileWorkPool()->activeThreadCount() == fileWorkPool()->maxThreadCount(); }));
  }
  TerminationSignalHandler::install([](int) { spawn(WindowService::close()); }, limitMs);
  devLogInfo("Held from now on", "TerminationSignalHandlerTest");
  std::printf("%s%s\n", kHeldLine, PlatformPaths::getLogDirectoryPath().toUtf8().constData());
  std::fflush(stdout);
  if (hold == "uninterruptible") holdUninterruptibly();
  const bool closes = hold == "close" || hold == "removal" || hold == "pool";
  if (closes) spawn(WindowService::close());
  if (hold == "exit" || closes) {
    for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  for (;;) spins = spins + 1;
}

TEST(TerminationSignalHandlerProcessTest, AHeldProcessEndsAtTheLimitWithItsLogWrittenWhereItCanBe) {
  // The count takes the first half, the forced exit the second.
  constexpr int kLimitMs = 2000;
  constexpr int kCountMs = 1000;
  struct Case {
    QString hold;
    int signal;
    bool logWritten;
    // Before the set-up there is no clean-up to wait for: the signal ends the process at once.
    bool endsAtOnce = false;
  };
  const std::vector<Case> cases = {
      {"busy", SIGTERM, true},          {"busy", SIGINT, true},  {"uninterruptible", SIGTERM, true},
      {"exit", SIGINT, true},           {"log", SIGTERM, false}, {"startup", SIGTERM, false, true},
      {"startup", SIGINT, false, true},
  };
  for (const auto& c : cases) {
    const std::string name = c.signal == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(c.hold.toStdString() + ", " + name);
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert(kChildLimitVariable, QString::number(kLimitMs));
    environment.insert(kChildHoldVariable, c.hold);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=TerminationSignalHandlerProcessTest.DISABLED_HeldUntilTerminated"});
    ASSERT_TRUE(process.waitForStarted(10000));

    QByteArray output;
    QString logFolder;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          output += process.readAllStandardOutput();
          const int at = output.indexOf(kHeldLine);
          const int end = at < 0 ? -1 : output.indexOf('\n', at);
          if (end < 0) return process.state() == QProcess::NotRunning;
          logFolder = QString::fromUtf8(output.mid(at + 5, end - at - 5));
          return true;
        },
        60000));
    ASSERT_FALSE(logFolder.isEmpty()) << output.toStdString();
    if (c.hold == "uninterruptible") {
      EXPECT_TRUE(kvtest::waitUntil([&] { return kvtest::mainThreadState(process.processId()) == 'D'; }, 60000))
          << "the main thread never got to its hold";
    }

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(process.processId()), c.signal);
    const bool ended = kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    const int64_t endedAfterMs = sinceSignal.elapsed();
    if (!ended) {
      process.kill();
      process.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running after " << name;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + c.signal);
    if (!c.endsAtOnce) {
      EXPECT_GE(endedAfterMs, kCountMs) << "ended before the limit";
    }
    EXPECT_LE(endedAfterMs, kLimitMs + kBusyMachineSlackMs) << "ended long after the limit";
    if (!c.logWritten) continue;

    QFile log(logFolder + "/app.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    EXPECT_NE(text.find("| Held from now on"), std::string::npos) << text;
    EXPECT_NE(text.find("| The clean-up after " + name + " did not end within " + std::to_string(kCountMs) +
                        " ms, ending the process"),
              std::string::npos)
        << text;
    if (c.hold == "exit") {
      EXPECT_NE(text.find("| Received " + name + ", closing the application"), std::string::npos) << text;
      EXPECT_NE(text.find("| AppCleanup: Cleanup completed successfully"), std::string::npos) << text;
    }
  }
}

// The window's close is bounded as a signal is: an exit after it that hangs ends at the limit, with
// code 0 and the log written; a removal of the run's folder that hangs does not hold the exit.
TEST(TerminationSignalHandlerProcessTest, AClosedProcessEndsWithinTheLimitWhateverHangsInItsExit) {
  constexpr int kLimitMs = 2000;
  constexpr int kCountMs = 1000;
  struct Case {
    QString hold;
    bool forced;
  };
  for (const Case& c : {Case{"close", true}, Case{"removal", false}, Case{"pool", false}}) {
    SCOPED_TRACE(c.hold.toStdString());
    QTemporaryDir home;
    QProcess process;
    startTestProcess(process, "TerminationSignalHandlerProcessTest.DISABLED_HeldUntilTerminated",
                     {{kChildLimitVariable, QString::number(kLimitMs)}, {kChildHoldVariable, c.hold}}, home.path());
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray output;
    const std::optional<QString> logFolder = waitForLine(process, output, kHeldLine);
    ASSERT_TRUE(logFolder) << output.toStdString();
    QElapsedTimer sinceClose;
    sinceClose.start();
    const bool ended = kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    const int64_t endedAfterMs = sinceClose.elapsed();
    if (!ended) {
      process.kill();
      process.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running after the close";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_LE(endedAfterMs, kLimitMs + kBusyMachineSlackMs) << "ended long after the limit";

    QFile log(*logFolder + "/app.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    EXPECT_NE(text.find("| AppCleanup: Cleanup completed successfully"), std::string::npos) << text;
    const std::string forced =
        "| The clean-up after the window's close did not end within " + std::to_string(kCountMs) + " ms";
    EXPECT_EQ(text.find(forced) != std::string::npos, c.forced) << text;
  }
}

// The process that the next test starts: the watchdog cannot make its pipe, signalfd or thread;
// the signals are blocked as main does first, then the handler is installed or not. Each SIGTERM
// that reaches the handler's callback is written out.
TEST(TerminationSignalHandlerProcessTest, DISABLED_WithoutAWatchdog) {
  const QString missing = qEnvironmentVariable(kChildMissingVariable);
  ASSERT_FALSE(missing.isEmpty()) << "started by SignalsReachTheProcessWhenTheWatchdogCannotReadThem";
  TerminationWatchdog::failToMakeForTesting(missing.toStdString());
  TerminationSignalHandler::blockInThreadsFromHere();
  const bool installs = qEnvironmentVariable(kChildInstallsVariable) == "1";
  if (installs) {
    TerminationSignalHandler::install([](int signal) {
      std::printf("RECEIVED %d\n", signal);
      std::fflush(stdout);
      std::_Exit(0);
    });
  }
  std::printf("READY %d\n", blocksTermination() ? 1 : 0);
  std::fflush(stdout);
  for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Signals that the watchdog cannot read are not left blocked with no reader: before the handler is
// installed a signal ends the process, after it the signal reaches the callback on the event loop.
TEST(TerminationSignalHandlerProcessTest, SignalsReachTheProcessWhenTheWatchdogCannotReadThem) {
  for (const char* missing : {"pipe", "signalfd", "thread"}) {
    for (const bool installs : {false, true}) {
      SCOPED_TRACE(std::string(missing) + (installs ? ", installed" : ", before install"));
      QTemporaryDir home;
      QProcess process;
      startTestProcess(process, "TerminationSignalHandlerProcessTest.DISABLED_WithoutAWatchdog",
                       {{kChildMissingVariable, missing}, {kChildInstallsVariable, installs ? "1" : "0"}}, home.path());
      ASSERT_TRUE(process.waitForStarted(10000));
      QByteArray output;
      const std::optional<QString> ready = waitForLine(process, output, "READY ");
      ASSERT_TRUE(ready) << output.toStdString();
      EXPECT_EQ(*ready, "0") << "the window's thread blocks SIGTERM";
      ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
      const bool ended = kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
      if (!ended) {
        process.kill();
        process.waitForFinished(10000);
      }
      ASSERT_TRUE(ended) << "still running after SIGTERM";
      output += process.readAllStandardOutput();
      if (installs) {
        EXPECT_TRUE(output.contains("RECEIVED 15\n")) << output.toStdString();
        EXPECT_EQ(process.exitCode(), 0);
      } else {
        EXPECT_FALSE(output.contains("RECEIVED")) << output.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace kv
