#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/window_service.h"
#include "core/platform/async.h"
#include "core/utils/app_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/platform_paths.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// Set for the process that the busy-process test starts: the watchdog's limit in milliseconds.
constexpr const char* kChildLimitVariable = "KOVIRA_BUSY_CHILD_LIMIT_MS";
constexpr const char* kBusyLine = "BUSY ";

TEST(TerminationSignalHandlerTest, EachSignalReachesTheCallbackOnTheEventLoopAndIsLogged) {
  kvtest::LogCapture log;
  std::vector<int> received;
  TerminationSignalHandler::install([&](int signal) { received.push_back(signal); });
  std::raise(SIGTERM);
  EXPECT_TRUE(received.empty()) << "not from inside the signal handler";
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 1; }));
  std::raise(SIGINT);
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
  std::raise(SIGINT);
  ASSERT_TRUE(kvtest::waitUntil([&] { return received == 1; }));
  TerminationSignalHandler::uninstall();
  kvtest::pump(1500);
  EXPECT_EQ(exitCode, -1) << "uninstalled before the limit";

  TerminationSignalHandler::install([&](int) { ++received; }, 300);
  std::raise(SIGTERM);
  EXPECT_TRUE(kvtest::waitUntil([&] { return exitCode != -1; }, 30000));
  TerminationSignalHandler::uninstall();
  EXPECT_EQ(exitCode, 128 + SIGTERM);
  AppCleanupService::instance().resetForTesting();
}

// The process that the next test starts: the application's signal set-up, a log with an entry
// in its queue, then a user-interface thread that never comes back to its event loop.
TEST(TerminationSignalHandlerProcessTest, DISABLED_BusyUntilTerminated) {
  const int limitMs = qEnvironmentVariableIntValue(kChildLimitVariable);
  ASSERT_GT(limitMs, 0) << "started by ABusyProcessEndsAfterTheLimitWithItsLogWritten";
  kvtest::run(AppLogger::instance().initialize());
  TerminationSignalHandler::install([](int) { spawn(WindowService::close()); }, limitMs);
  devLogInfo("Busy from now on", "TerminationSignalHandlerTest");
  std::printf("%s%s\n", kBusyLine, PlatformPaths::getLogDirectoryPath().toUtf8().constData());
  std::fflush(stdout);
  volatile uint64_t spins = 0;
  for (;;) spins = spins + 1;
}

TEST(TerminationSignalHandlerProcessTest, ABusyProcessEndsAfterTheLimitWithItsLogWritten) {
  constexpr int kLimitMs = 1000;
  for (const int signal : {SIGTERM, SIGINT}) {
    const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name);
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert(kChildLimitVariable, QString::number(kLimitMs));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=TerminationSignalHandlerProcessTest.DISABLED_BusyUntilTerminated"});
    ASSERT_TRUE(process.waitForStarted(10000));

    QByteArray output;
    QString logFolder;
    EXPECT_TRUE(kvtest::waitUntil(
        [&] {
          output += process.readAllStandardOutput();
          const int at = output.indexOf(kBusyLine);
          const int end = at < 0 ? -1 : output.indexOf('\n', at);
          if (end < 0) return process.state() == QProcess::NotRunning;
          logFolder = QString::fromUtf8(output.mid(at + 5, end - at - 5));
          return true;
        },
        60000));
    ASSERT_FALSE(logFolder.isEmpty()) << output.toStdString();

    ::kill(static_cast<pid_t>(process.processId()), signal);
    const bool ended = kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
      process.kill();
      process.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "still running after " << name;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 128 + signal);

    QFile log(logFolder + "/app.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    EXPECT_NE(text.find("| Busy from now on"), std::string::npos) << text;
    EXPECT_NE(text.find("| The clean-up after " + name + " did not end within 1000 ms, ending the process"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace kv
