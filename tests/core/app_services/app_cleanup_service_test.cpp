/*
 * Checks the order, time limits and failure handling of the application's clean-up and exit. The
 * service is a single shared instance, so each test resets it and registers fakes that append to
 * one list of events, while requested pauses go to a second list. `cleanupAndExit` runs the stop
 * steps and empties the locator; `exitProcess` then flushes the log and exits, which is why tests
 * of the whole path call both in that order. Stops that hang are modelled with a gate that the
 * test completes later.
 */
#include "core/app_services/app_cleanup_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// Runs the real clean-up with recording fakes; every pause and time limit passes at once.
class AppCleanupServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service().resetForTesting();
    // Time limits go through this function as well as pauses, so `delays` shows which limits were
    // started. The zero delay makes each one run out without real waiting.
    service().setDelay([this](int ms) {
      delays.push_back(ms);
      return kv::delay(0);
    });
    service().setResetServiceLocator([this]() { events.push_back("reset locator"); });
    service().setFinalFlush([this]() { events.push_back("flush log"); });
    service().setExitFunction([this](int code) { events.push_back("exit " + std::to_string(code)); });
  }
  // The fakes capture the fixture, so they must be dropped before it is destroyed.
  void TearDown() override { service().resetForTesting(); }

  static AppCleanupService& service() { return AppCleanupService::instance(); }

  // The step finishes without suspending, so no time limit is started for it. The captures live in
  // the stored function, not in the coroutine, so that function must outlive the run.
  AppCleanupService::StopStep recordingStep(const std::string& name, Result<Unit> result = success()) {
    return [this, name, result]() -> QCoro::Task<Result<Unit>> {
      events.push_back(name);
      co_return result;
    };
  }
  // A stop that answers only when `gate` completes (or never).
  AppCleanupService::StopStep gatedStep(const std::string& name, Completer<bool> gate) {
    // The gate is captured by value, yet completing the test's own copy resumes the step. The
    // second event tells a stop that ended from one that was merely started.
    return [this, name, gate]() -> QCoro::Task<Result<Unit>> {
      events.push_back(name);
      co_await gate;
      events.push_back(name + " done");
      co_return success();
    };
  }

  std::vector<std::string> events;
  std::vector<int> delays;
};

TEST_F(AppCleanupServiceTest, StopsRecordingThenStreamsThenLocatorAndFlushesTheLogLast) {
  service().setStopRecording(recordingStep("stop recording"));
  service().setStopAllStreams(recordingStep("stop streams"));
  kvtest::run(AppCleanupService::cleanupAndExit());
  // The clean-up itself neither flushes nor exits; the last two events come from this call.
  service().exitProcess(0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"stop recording", "stop streams", "reset locator", "flush log", "exit 0"}));
  // 100 ms after the streams, 50 ms at the end; no time limit had to run out.
  EXPECT_EQ(delays, (std::vector<int>{100, 50}));
}

TEST_F(AppCleanupServiceTest, RunsOnceAndASecondCallReturnsAtOnce) {
  Completer<bool> gate;
  service().setStopAllStreams(gatedStep("stop streams", gate));
  bool firstDone = false;
  // The flag is passed as a parameter because the lambda object is gone after this statement,
  // while parameters are kept in the coroutine. The task runs at once up to the gate, so the
  // service already counts as started on the next line.
  auto first = [](bool* done) -> QCoro::Task<> {
    co_await AppCleanupService::cleanupAndExit();
    *done = true;
  }(&firstDone);
  EXPECT_TRUE(service().started());
  // Returns although the first call is still held at the gate, and adds no event.
  kvtest::run(AppCleanupService::cleanupAndExit());
  EXPECT_FALSE(firstDone);
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams"}));

  gate.complete(true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return firstDone; }));
  // A call after the clean-up has ended repeats nothing either.
  kvtest::run(AppCleanupService::cleanupAndExit());
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams", "stop streams done", "reset locator"}));
}

TEST_F(AppCleanupServiceTest, StreamsThatDoNotStopAreAbandonedAfter800Ms) {
  std::vector<std::string> warnings;
  AppLogger::Options options;
  // Keeps only this service's warnings, so messages from elsewhere cannot upset the exact
  // comparison.
  options.console = [&](LogLevel level, std::string_view tag, std::string_view message) {
    if (level == LogLevel::warning && tag == "AppCleanupService") warnings.emplace_back(message);
  };
  AppLogger logger(std::move(options));
  AppLogger::setInstance(&logger);
  Completer<bool> never;
  service().setStopAllStreams(gatedStep("stop streams", never));
  kvtest::run(AppCleanupService::cleanupAndExit());
  // The logger is a local object, so the global pointer to it must be cleared before the test
  // returns.
  AppLogger::setInstance(nullptr);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Camera stream cleanup timed out, forcing close",
                                                "Camera stream cleanup completed with issues"}));
  // The 800 ms limit comes first because the stop was still waiting; the two usual pauses follow.
  // Compare {100, 50} when the streams stop at once.
  EXPECT_EQ(delays, (std::vector<int>{800, 100, 50}));
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams", "reset locator"}));
  service().exitProcess(0);
  EXPECT_EQ(events.back(), "exit 0");
  never.complete(true);  // the abandoned stop ends late; nothing waits for it
}

TEST_F(AppCleanupServiceTest, ARecordingThatDoesNotStopIsBoundedToo) {
  Completer<bool> never;
  service().setStopRecording(gatedStep("stop recording", never));
  service().setStopAllStreams(recordingStep("stop streams"));
  kvtest::run(AppCleanupService::cleanupAndExit());
  // The recording has a limit of its own, and the streams are still stopped after it runs out.
  EXPECT_EQ(delays.front(), AppCleanupService::kRecordingStopLimitMs);
  EXPECT_EQ(events, (std::vector<std::string>{"stop recording", "stop streams", "reset locator"}));
  never.complete(true);
}

TEST_F(AppCleanupServiceTest, FailuresOfEveryStepLetTheCleanUpGoOn) {
  // The unreachable `co_return` is what makes this lambda a coroutine, so the exception arrives
  // through the awaited task. Without it the call itself would throw.
  service().setStopRecording([this]() -> QCoro::Task<Result<Unit>> {
    events.push_back("stop recording");
    throw Exception("recorder gone");
    co_return success();
  });
  // A failure returned as a result, in contrast to the exceptions thrown by the steps around it.
  service().setStopAllStreams(recordingStep("stop streams", failure<Unit>(CameraFailure("Failed to stop"))));
  service().setResetServiceLocator([this]() {
    events.push_back("reset locator");
    throw Exception("reset failed");
  });
  kvtest::run(AppCleanupService::cleanupAndExit());
  EXPECT_EQ(events, (std::vector<std::string>{"stop recording", "stop streams", "reset locator"}));
  EXPECT_EQ(delays, (std::vector<int>{100, 50}));

  events.clear();
  // Resets the service and registers the plain fakes again, which also drops the throwing
  // recorder. `delays` is not cleared, so only the events are checked from here on.
  SetUp();
  service().setStopAllStreams([this]() -> QCoro::Task<Result<Unit>> {
    events.push_back("stop streams");
    throw Exception("manager gone");
    co_return success();
  });
  kvtest::run(AppCleanupService::cleanupAndExit());
  EXPECT_EQ(events, (std::vector<std::string>{"stop streams", "reset locator"}));
}

// A flush that throws must not prevent the exit. The second call adds nothing, so the first code,
// 0, stands and 3 is ignored.
TEST_F(AppCleanupServiceTest, ExitsOnceWithTheLogFlushedFirst) {
  service().setFinalFlush([this]() {
    events.push_back("flush log");
    throw Exception("disk full");
  });
  service().exitProcess(0);
  service().exitProcess(3);
  EXPECT_EQ(events, (std::vector<std::string>{"flush log", "exit 0"}));
}

// The run's folder goes on a thread of its own beside the log's last flush: a removal that the file
// system holds does not hold the exit.
TEST_F(AppCleanupServiceTest, ARemovalOfTheRunsFolderThatIsHeldDoesNotHoldTheExit) {
  // Shared by the test and the removal's thread through a shared pointer, so it lasts as long as
  // either needs it. `open` is guarded by the mutex; the two atomics are read without it.
  struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
  };
  auto hold = std::make_shared<Hold>();
  service().setRemoveRunFolder([hold] {
    hold->started = true;
    std::unique_lock lock(hold->mutex);
    // Bounded, so that an exit that waits for it ends the test too.
    hold->released.wait_for(lock, std::chrono::seconds(20), [&] { return hold->open; });
    hold->ended = true;
  });
  service().exitProcess(0);
  EXPECT_EQ(events, (std::vector<std::string>{"flush log", "exit 0"}));
  EXPECT_TRUE(kvtest::waitUntil([&] { return hold->started.load(); }));
  // `open` is still false, so the removal could have ended by now only if its 20 s had run out
  // during the exit.
  EXPECT_FALSE(hold->ended) << "the exit waited for the held removal";
  {
    // Changed under the mutex, so the waiting thread cannot miss the notification between testing
    // `open` and going to sleep.
    std::lock_guard lock(hold->mutex);
    hold->open = true;
  }
  hold->released.notify_all();
  // Lets the removal finish before the fixture is taken down.
  EXPECT_TRUE(kvtest::waitUntil([&] { return hold->ended.load(); }));
}

// Stop steps are optional: without them the locator is still reset and both pauses are still
// taken.
TEST_F(AppCleanupServiceTest, WithNothingRegisteredOnlyTheLocatorIsEmptied) {
  kvtest::run(AppCleanupService::cleanupAndExit());
  EXPECT_EQ(events, (std::vector<std::string>{"reset locator"}));
  EXPECT_EQ(delays, (std::vector<int>{100, 50}));
}

}  // namespace
}  // namespace kv
