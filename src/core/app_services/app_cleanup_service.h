#pragma once

// Releases what the running system holds before the process ends, once per process:
// a running recording is stopped first, then every camera stream (bounded), then the service
// locator is emptied. Ending the process (log flushed last, then exit) is exitProcess.

#include <qcoro/qcorotask.h>
#include <atomic>
#include <functional>
#include <string>

#include "core/errors/failures.h"

namespace kv {

class AppCleanupService {
 public:
  // An asynchronous stop answered with success or a failure; it may also raise.
  using StopStep = std::function<QCoro::Task<Result<Unit>>()>;
  using DelayFunction = std::function<QCoro::Task<>(int ms)>;

  static constexpr int kRecordingStopLimitMs = 5000;
  static constexpr int kStreamStopLimitMs = 800;
  static constexpr int kPauseAfterStreamsMs = 100;
  static constexpr int kFinalPauseMs = 50;
  // How long after a termination signal the process has ended at the latest. The clean-up and
  // the exit after it (the limits and pauses above, the window's last pause and the log's final
  // flush, with room to spare) fit in it before its last kForcedExitMs, which is the forced exit's.
  static constexpr int kExitLimitMs = 8000;
  static constexpr int kForcedExitMs = 1000;
  // How long the forced exit waits for the log to be free.
  static constexpr int kForcedFlushWaitMs = 500;
  // How long the exit waits for the run's temporary folder to go, beside the log's final flush.
  static constexpr int kRunFolderRemovalWaitMs = 500;

  static AppCleanupService& instance();

  // Start-up registrations of the subsystems that own the work. None registered: nothing to stop.
  void setStopRecording(StopStep step) { stopRecording_ = std::move(step); }
  void setStopAllStreams(StopStep step) { stopAllStreams_ = std::move(step); }
  // Default: sl.reset().
  void setResetServiceLocator(std::function<void()> reset) { resetServiceLocator_ = std::move(reset); }
  // The log's final flush, run by exitProcess just before the exit. Default: AppLogger::flushNow.
  void setFinalFlush(std::function<void()> flush) { finalFlush_ = std::move(flush); }
  // The removal of the run's temporary folder, run by exitProcess on a thread of its own.
  // Default: RunTemporaryFolder::remove.
  void setRemoveRunFolder(std::function<void()> remove) { removeRunFolder_ = std::move(remove); }
  // Default: std::_Exit, so abandoned worker threads cannot race static destructors.
  void setExitFunction(std::function<void(int)> exit) { exit_ = std::move(exit); }
  // Used for the pauses and the time limits. Default (none): kv::delay for the pauses, and time
  // limits whose timer ends with the race.
  void setDelay(DelayFunction delay) { delay_ = std::move(delay); }

  // Runs the clean-up; completes at once when it has already been started. Never fails.
  static QCoro::Task<> cleanupAndExit();
  QCoro::Task<> run();
  bool started() const { return started_; }

  // Removes the run's temporary folder, flushes the log, then ends the process with `code`. Only
  // the first call does anything, and none once a forced exit has begun. The folder is removed on
  // a thread of its own, while the log is flushed: a removal that the file system holds for longer
  // than kRunFolderRemovalWaitMs does not hold the exit (a later start removes the folder).
  void exitProcess(int code);
  // Ends the process from any thread when the clean-up cannot (its thread does not come back, or
  // the exit after it hangs): logs `message` with `tag` and writes the log when the log is free
  // within half of `budgetMs` (at most kForcedFlushWaitMs), then ends the process with `code`
  // within `budgetMs`, whether the writing has ended or not (a stalled file system). Only the first
  // call does anything; an exit already under way does not stop it, one that has run does.
  void forceExit(int code, const std::string& message, const char* tag, int budgetMs = kForcedExitMs);

  // Tests: back to the state at process start, with default steps.
  void resetForTesting();

 private:
  AppCleanupService();
  QCoro::Task<> stopRecording();
  QCoro::Task<> stopAllCameraStreaming();
  void cleanupDependencyInjection();
  void cleanupWindowService();
  QCoro::Task<> completeCleanup();
  QCoro::Task<> pause(int ms);

  StopStep stopRecording_;
  StopStep stopAllStreams_;
  std::function<void()> resetServiceLocator_;
  std::function<void()> finalFlush_;
  std::function<void()> removeRunFolder_;
  std::function<void(int)> exit_;
  DelayFunction delay_;
  bool started_ = false;
  std::atomic<bool> exiting_{false};
  std::atomic<bool> forcing_{false};
  std::atomic<bool> exited_{false};
};

}  // namespace kv
