#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/event_loop.h"

namespace kvtest {

struct ProgramRun {
  bool finished = false;
  bool crashed = false;
  int exitCode = -1;
  // Standard output and standard error, merged.
  QString output;
};

// Runs this test program again with `arguments` in `environment`, pumping the event loop, until it
// ends or `timeoutMs` passes (it is killed then).
inline ProgramRun runThisProgram(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QCoreApplication::applicationFilePath(), arguments);
  QByteArray output;
  ProgramRun run;
  run.finished = waitUntil(
      [&] {
        output += process.readAll();
        return process.state() == QProcess::NotRunning;
      },
      timeoutMs);
  if (!run.finished) {
    process.kill();
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
  }
  output += process.readAll();
  run.crashed = process.exitStatus() == QProcess::CrashExit;
  run.exitCode = process.exitCode();
  run.output = QString::fromUtf8(output);
  return run;
}

}  // namespace kvtest
