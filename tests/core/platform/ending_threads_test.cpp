/*
 * Checks the step that, before the process exits, waits up to a limit for threads handed over with
 * joinLater and ends idle pool threads. One thread leaves its function at once but is slow to end,
 * another is held past the limit and let go for a second call. The pool test first gives both
 * pools work, so that there are threads to end.
 */
#include "core/platform/ending_threads.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/platform/bounded_file_work.h"
#include "core/platform/file_work_pool.h"
#include "support/event_loop.h"
#include "support/process_state.h"

namespace kv {
namespace {

TEST(EndingThreadsTest, TheExitStepReturnsOnceAThreadGivenToJoinLaterHasEndedToItsLast) {
  std::atomic<bool> returned{false};
  std::atomic<bool> ended{false};
  joinLater(std::thread([&] {
    thread_local kvtest::SlowThreadEnd slowEnd;
    // A thread_local object is destroyed after the thread's function has returned, so a wait for
    // the end of the lambda alone would come too early.
    slowEnd.ended = &ended;
    returned = true;
  }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return returned.load(); }));
  EXPECT_TRUE(endThreadsBeforeExit(30000));
  EXPECT_TRUE(ended.load()) << "the exit step returned while the thread was still ending";
}

TEST(EndingThreadsTest, AThreadStillWorkingAtTheLimitIsLeftRunningAndJoinedByALaterCall) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::atomic<bool> working{false};
  joinLater(std::thread([&] {
    // The lock is given up only by the wait, so the test cannot set release between working
    // turning true and the wait.
    std::unique_lock lock(mutex);
    working = true;
    changed.wait(lock, [&] { return release; });
  }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return working.load(); }));
  EXPECT_FALSE(endThreadsBeforeExit(50));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  // This call must join the thread before the test returns, because its lambda refers to the mutex
  // and the condition variable on this stack.
  EXPECT_TRUE(endThreadsBeforeExit(30000));
}

// Idle pool threads end by themselves after half a minute of rest, whenever that falls; the exit
// step ends them at once.
TEST(EndingThreadsTest, TheExitStepEndsTheIdleThreadsOfTheFileWorkPoolAndOfQtsGlobalPool) {
  ASSERT_EQ(kvtest::run(runFileWork(QString("/anywhere"), [] { return 3; })).rightValue(), 3);
  std::atomic<bool> ran{false};
  QThreadPool::globalInstance()->start([&] { ran = true; });
  ASSERT_TRUE(kvtest::waitUntil([&] { return ran.load(); }));
  // Without a live pool thread here, the later count of zero would prove nothing.
  ASSERT_GT(kvtest::threadsNamed("fileWorkPool"), 0);

  EXPECT_TRUE(endThreadsBeforeExit(30000));
  // Well within the half minute after which they would have ended anyway.
  EXPECT_TRUE(kvtest::waitUntil([] { return kvtest::threadsNamed("fileWorkPool") == 0; }, 10000));
  EXPECT_TRUE(kvtest::waitUntil([] { return kvtest::threadsNamed("Thread (pooled)") == 0; }, 10000));
  // The pool takes new work afterwards.
  EXPECT_EQ(kvtest::run(runFileWork(QString("/anywhere"), [] { return 4; })).rightValue(), 4);
}

}  // namespace
}  // namespace kv
