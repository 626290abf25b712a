/*
 * Takes the application through its exit in two stages. run() stops the recording, then the camera
 * streams, resets the service locator and pauses; steps log their own errors, so a failed one does
 * not keep the next from running. It does not end the process: exitProcess does, after a last log
 * flush and the removal of the run's temporary folder. forceExit is the short way out within a
 * time budget, and can overtake an exitProcess that is stuck. Atomic flags decide which of the two
 * goes ahead.
 */
#include "core/app_services/app_cleanup_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "core/platform/async.h"
#include "core/platform/cancellation.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/app_logger.h"
#include "core/utils/run_temporary_folder.h"

namespace kv {

namespace {

const char* const kTag = "AppCleanupService";

// Raising one of these limits without raising kExitLimitMs stops the build, so a clean-up that
// uses its limits in full still fits before the forced exit.
static_assert(AppCleanupService::kExitLimitMs - AppCleanupService::kForcedExitMs >=
                  AppCleanupService::kRecordingStopLimitMs + AppCleanupService::kStreamStopLimitMs +
                      AppCleanupService::kPauseAfterStreamsMs + AppCleanupService::kFinalPauseMs +
                      AppLogger::kFinalFlushBudgetMs + 500,
              "the exit limit leaves the clean-up its own limits");
static_assert(AppCleanupService::kForcedFlushWaitMs < AppCleanupService::kForcedExitMs,
              "the forced exit has time to write the log");
static_assert(AppCleanupService::kRunFolderRemovalWaitMs <= AppLogger::kFinalFlushBudgetMs,
              "the run folder's removal waits no longer than the log's final flush beside it");

using StopAnswer = std::optional<Result<Unit>>;

// Runs the step and passes its answer to `done`. An exception is stored in `error` before `done`
// completes, because the waiter looks at `error` as soon as it resumes; the failure value serves
// only to wake it.
QCoro::Task<> forwardStop(AppCleanupService::StopStep step, Completer<StopAnswer> done,
                          std::shared_ptr<std::exception_ptr> error) {
  try {
    Result<Unit> result = co_await step();
    done.complete(StopAnswer(std::move(result)));
  } catch (...) {
    *error = std::current_exception();
    done.complete(StopAnswer(failure<Unit>(CameraFailure(errorText(*error)))));
  }
}

// Ends the race after `ms` (the injected delay, else a timer that `timeLimit` can end early).
QCoro::Task<> fireAfter(AppCleanupService::DelayFunction delay, Cancellation timeLimit, int ms,
                        Completer<StopAnswer> done) {
  try {
    if (delay) {
      co_await delay(ms);
    } else {
      co_await timeLimit.delay(ms);
    }
  } catch (const CancelledError&) {
    co_return;  // the step answered first
  }
  // An empty answer means that the time ran out.
  done.complete(std::nullopt);
}

// The step's answer, or nothing when `ms` passes first; the step goes on in the background.
// A step that raised is rethrown. A time limit that lost leaves no timer waiting.
QCoro::Task<StopAnswer> boundedStop(AppCleanupService::StopStep step, int ms, AppCleanupService::DelayFunction delay) {
  Completer<StopAnswer> done;
  Cancellation timeLimit;
  auto error = std::make_shared<std::exception_ptr>();
  spawn(forwardStop(std::move(step), done, error));
  // A step that finishes without suspending has already completed `done` inside spawn, so no timer
  // is started for it.
  if (!done.isCompleted()) spawn(fireAfter(std::move(delay), timeLimit, ms, done));
  StopAnswer answer = co_await done;
  // Cancelling makes a pending timeLimit.delay raise CancelledError, which fireAfter swallows. An
  // injected delay does not see this.
  timeLimit.cancel();
  // After a timeout this is still null unless the step has raised by now; an exception that comes
  // later is not reported to the caller.
  if (*error) std::rethrow_exception(*error);
  co_return answer;
}

}  // namespace

AppCleanupService::AppCleanupService() { resetForTesting(); }

AppCleanupService& AppCleanupService::instance() {
  static AppCleanupService service;
  return service;
}

// Also serves as the constructor's set-up, so these are the production defaults. Both stop steps
// start out null, which means there is nothing to stop.
void AppCleanupService::resetForTesting() {
  stopRecording_ = nullptr;
  stopAllStreams_ = nullptr;
  resetServiceLocator_ = []() { sl.reset(); };
  finalFlush_ = []() { AppLogger::instance().flushNow(); };
  removeRunFolder_ = []() { RunTemporaryFolder::remove(); };
  // _Exit skips atexit handlers and static destructors, so whatever must reach the disk has to be
  // written before this call.
  exit_ = [](int code) { std::_Exit(code); };
  delay_ = nullptr;
  started_ = false;
  exiting_.store(false);
  forcing_.store(false);
  exited_.store(false);
}

QCoro::Task<> AppCleanupService::cleanupAndExit() { co_await instance().run(); }

QCoro::Task<> AppCleanupService::pause(int ms) {
  // The local copy keeps the callable alive while the coroutine is suspended, even if delay_ is
  // replaced meanwhile.
  auto wait = delay_;
  if (wait) {
    co_await wait(ms);
  } else {
    co_await delay(ms);
  }
}

QCoro::Task<> AppCleanupService::run() {
  // A second call returns at once; it does not wait for the first clean-up to finish.
  if (started_) co_return;
  started_ = true;
  devLogInfo("Starting app cleanup process", kTag);
  try {
    co_await stopRecording();
    co_await stopAllCameraStreaming();
    cleanupDependencyInjection();
    cleanupWindowService();
  } catch (...) {
    devLogError("Error during cleanup", kTag, errorText(std::current_exception()));
  }
  co_await completeCleanup();
}

QCoro::Task<> AppCleanupService::stopRecording() {
  if (!stopRecording_) co_return;
  try {
    devLogInfo("Stopping video recording", kTag);
    StopAnswer answer = co_await boundedStop(stopRecording_, kRecordingStopLimitMs, delay_);
    if (!answer) {
      devLogWarning("Video recording stop timed out", kTag);
    } else if (answer->isLeft()) {
      LogData data = LogData::object();
      data["error"] = answer->leftValue().message();
      devLogWarning("Video recording stop completed with issues", kTag, data);
    } else {
      devLogInfo("Video recording stopped", kTag);
    }
  } catch (...) {
    devLogError("Error stopping video recording", kTag, errorText(std::current_exception()));
  }
}

// With no stop step set, the result counts as success. A timeout is turned into a failure, so it
// logs two warnings: one for the timeout and one for the issues.
QCoro::Task<> AppCleanupService::stopAllCameraStreaming() {
  try {
    devLogInfo("Stopping all camera streaming", kTag);
    Result<Unit> result = success();
    if (stopAllStreams_) {
      StopAnswer answer = co_await boundedStop(stopAllStreams_, kStreamStopLimitMs, delay_);
      if (!answer) {
        devLogWarning("Camera stream cleanup timed out, forcing close", kTag);
        result = failure<Unit>(CameraFailure("Cleanup timeout"));
      } else {
        result = std::move(*answer);
      }
    }
    if (result.isRight()) {
      devLogInfo("All camera streams stopped successfully", kTag);
    } else {
      LogData data = LogData::object();
      data["error"] = result.leftValue().message();
      devLogWarning("Camera stream cleanup completed with issues", kTag, data);
    }
    // The pause follows success, failure and timeout alike; only a step that raised skips it.
    co_await pause(kPauseAfterStreamsMs);
  } catch (...) {
    devLogError("Error stopping camera streaming", kTag, errorText(std::current_exception()));
  }
}

void AppCleanupService::cleanupDependencyInjection() {
  try {
    devLogInfo("Cleaning up dependency injection", kTag);
    if (resetServiceLocator_) resetServiceLocator_();
    devLogInfo("Dependency injection cleaned up successfully", kTag);
  } catch (...) {
    devLogError("Error cleaning up dependency injection", kTag, errorText(std::current_exception()));
  }
}

void AppCleanupService::cleanupWindowService() {
  try {
    devLogInfo("AppCleanup: Cleaning up window service...", kTag);
    devLogInfo("AppCleanup: Window service cleanup scheduled", kTag);
  } catch (...) {
    devLogError("AppCleanup: Error cleaning up window service: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> AppCleanupService::completeCleanup() {
  try {
    devLogInfo("AppCleanup: Cleanup completed successfully", kTag);
    co_await pause(kFinalPauseMs);
  } catch (...) {
    devLogError("AppCleanup: Error during final cleanup: " + errorText(std::current_exception()), kTag);
  }
}

void AppCleanupService::exitProcess(int code) {
  // The first caller wins, and a forced exit under way takes precedence. A caller that loses gets
  // control back and must not count on the process having ended.
  if (forcing_.load() || exiting_.exchange(true)) return;
  // The deadline is fixed before the flush, so both share the same time. If the wait were 400 ms
  // and the flush took 300, the removal would get 100 ms more; after a longer flush it would get
  // none.
  const auto removalDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunFolderRemovalWaitMs);
  std::optional<std::future<void>> removed;
  if (removeRunFolder_) {
    try {
      // The detached thread shares ownership of the promise, so it can still set it after this
      // function has stopped waiting.
      auto done = std::make_shared<std::promise<void>>();
      removed = done->get_future();
      std::thread([done, remove = removeRunFolder_]() {
        try {
          remove();
        } catch (...) {
        }
        // Set after a failed removal too, so the wait below ends early instead of running to its
        // deadline.
        done->set_value();
      }).detach();
    } catch (...) {
      // Without a thread there is no removal to wait for, and the exit goes on.
      removed.reset();
    }
  }
  try {
    if (finalFlush_) finalFlush_();
  } catch (...) {
  }
  if (removed) removed->wait_until(removalDeadline);
  auto exit = exit_;
  if (exit) exit(code);
  // Only an exit function of a test comes back.
  exited_.store(true);
}

void AppCleanupService::forceExit(int code, const std::string& message, const char* tag, int budgetMs) {
  // exiting_ is deliberately not checked: a normal exit that has begun but hangs in its flush can
  // still be forced. Only the first forced exit proceeds, and none does once exited_ is set.
  if (exited_.load() || forcing_.exchange(true)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(budgetMs, 0));
  // The log is written on a thread of its own: a write that hangs cannot hold the exit.
  const int waitMs = std::min(kForcedFlushWaitMs, budgetMs / 2);
  // Waiting gets at most half the budget and flushing the rest: with 100 ms, waitMs is at most 50
  // and flushMs at least 50. A budget of zero or less leaves no time to flush.
  const int flushMs = std::max(budgetMs - waitMs, 0);
  auto written = std::make_shared<std::promise<void>>();
  std::future<void> done = written->get_future();
  try {
    // The message and tag are copied because a hung write can outlive this call and its arguments.
    // A null tag becomes an empty string.
    std::thread([written, message, tag = std::string(tag ? tag : ""), waitMs, flushMs]() {
      try {
        AppLogger::instance().flushNowFromAnyThread(message, tag, LogLevel::warning, waitMs, flushMs);
      } catch (...) {
      }
      written->set_value();
    }).detach();
    done.wait_until(deadline);
  } catch (...) {
  }
  // Reached whether the log was written, the deadline passed or the thread could not be started.
  auto exit = exit_;
  if (exit) exit(code);
}

}  // namespace kv
