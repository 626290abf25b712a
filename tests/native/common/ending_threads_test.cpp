// The threads that a stand-in library starts for work that ends on its own.
#include "kv_ending_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "support/event_loop.h"
#include "support/process_state.h"

namespace {

// One test: the process's end is one-way, and the library's threads are per process.
TEST(StandInEndingThreadsTest, TheProcessEndCutsTheirSleepsJoinsThemToTheirLastAndIsBounded) {
  std::atomic<bool> sleeping{false};
  std::atomic<bool> sleptFully{true};
  std::atomic<bool> ended{false};
  kvnative::startEndingThread([&] {
    thread_local kvtest::SlowThreadEnd slowEnd;
    slowEnd.ended = &ended;
    sleeping = true;
    sleptFully = kvnative::sleepUnlessExiting(600000);
  });
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::atomic<bool> working{false};
  kvnative::startEndingThread([&] {
    std::unique_lock lock(mutex);
    working = true;
    changed.wait(lock, [&] { return release; });
  });
  ASSERT_TRUE(kvtest::waitUntil([&] { return sleeping.load() && working.load(); }));

  // The sleep ends at once; the thread that does not look at the end is left running.
  EXPECT_FALSE(kvnative::endThreadsForExit(100));
  EXPECT_FALSE(sleptFully.load());
  EXPECT_TRUE(ended.load()) << "the end returned while the thread was still ending";

  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(kvnative::endThreadsForExit(30000));
}

}  // namespace
