// SIGTERM to the real application whose window's thread is held after its first frame where no
// signal handler runs: every thread blocks the signal, the watchdog's thread receives it and ends
// the process with 143 at the limit (8 s), its log written.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "core/app_services/app_cleanup_service.h"
#include "support/event_loop.h"
#include "support/process_state.h"

namespace kv {
namespace {

// The SigBlk mask of each thread of `pid`, by thread id.
std::vector<std::pair<QString, qulonglong>> blockedSignalsByThread(qint64 pid) {
  std::vector<std::pair<QString, qulonglong>> threads;
  const QString tasks = "/proc/" + QString::number(pid) + "/task";
  for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks + "/" + thread + "/status");
    // A thread can end between the listing and this read; it is then left out.
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n')) {
      // The mask is hexadecimal and bit n-1 stands for signal n: 0000000000004002 has bits 1 and
      // 14 set, so SIGINT (2) and SIGTERM (15) are blocked.
      if (line.startsWith("SigBlk:")) threads.emplace_back(thread, line.mid(7).trimmed().toULongLong(nullptr, 16));
    }
  }
  return threads;
}

TEST(TerminationSignalEndToEndTest, TheHeldApplicationEndsWith143AtTheLimitWithItsLogWritten) {
  const QString viewer = QCoreApplication::applicationDirPath() + "/kovira_viewer";
  if (!QFileInfo(viewer).isExecutable()) GTEST_SKIP() << "no " << viewer.toStdString();
  QTemporaryDir home;
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // A temporary home keeps the run away from the user's own settings and is where the log is
  // looked for at the end.
  environment.insert("HOME", home.path());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("KOVIRA_HOLD_AFTER_FIRST_FRAME", "1");
  process.setProcessEnvironment(environment);
  // Only the error output is passed on to the test's own; standard output stays readable here, and
  // the marker is awaited on it.
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(viewer, {});
  ASSERT_TRUE(process.waitForStarted(10000));

  QByteArray output;
  EXPECT_TRUE(kvtest::waitUntil(
      [&] {
        // The output is collected over the turns because the marker may arrive in pieces. The wait
        // also ends when the process does, so an early exit does not cost the full two minutes.
        output += process.readAllStandardOutput();
        return output.contains("KOVIRA_HOLDING\n") || process.state() == QProcess::NotRunning;
      },
      120000));
  ASSERT_TRUE(output.contains("KOVIRA_HOLDING\n")) << output.toStdString();
  // 'D' is the kernel's uninterruptible sleep, in which no signal handler can run. The marker
  // alone does not show that the thread has reached it.
  EXPECT_TRUE(kvtest::waitUntil([&] { return kvtest::mainThreadState(process.processId()) == 'D'; }, 60000))
      << "the window's thread never got to its hold";

  const auto threads = blockedSignalsByThread(process.processId());
  EXPECT_GT(threads.size(), 1u);
  for (const auto& [thread, blocked] : threads) {
    EXPECT_NE(blocked & (1ULL << (SIGTERM - 1)), 0u) << "SIGTERM reaches thread " << thread.toStdString();
    EXPECT_NE(blocked & (1ULL << (SIGINT - 1)), 0u) << "SIGINT reaches thread " << thread.toStdString();
  }

  QElapsedTimer sinceSignal;
  // Started before the signal is sent, so the measured time is never shorter than the real one and
  // the lower limit below cannot fail by accident.
  sinceSignal.start();
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const bool ended = kvtest::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
  const int64_t endedAfterMs = sinceSignal.elapsed();
  // A process that is still held is ended before the assertion below leaves the test.
  if (!ended) {
    process.kill();
    process.waitForFinished(10000);
  }
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  // The process has to exit by itself with 128 + 15 = 143; death by the signal would be reported
  // as CrashExit.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
  // The clean-up's share of the limit, without the part kept for the forced exit. The log line
  // checked at the end names the same number.
  constexpr int kCountMs = AppCleanupService::kExitLimitMs - AppCleanupService::kForcedExitMs;
  EXPECT_GE(endedAfterMs, kCountMs) << "ended before the limit";
  // The forced exit takes the rest of the limit; a busy machine may add some seconds.
  constexpr int kBusyMachineSlackMs = 6000;
  EXPECT_LE(endedAfterMs, AppCleanupService::kExitLimitMs + kBusyMachineSlackMs) << "ended long after the limit";

  QString logPath;
  // Hidden folders are searched too. If no app.log is found, the path stays empty and opening it
  // fails with the message below.
  for (QDirIterator files(home.path(), {"app.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
       files.hasNext();) {
    logPath = files.next();
  }
  QFile log(logPath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no app.log under " << home.path().toStdString();
  const std::string text = log.readAll().toStdString();
  EXPECT_NE(text.find("| Logging configuration:"), std::string::npos) << text;
  EXPECT_NE(text.find("| The clean-up after SIGTERM did not end within " + std::to_string(kCountMs) +
                      " ms, ending the process"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kv
