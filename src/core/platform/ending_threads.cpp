#include "core/platform/ending_threads.h"

#include <pthread.h>

#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <list>
#include <mutex>
#include <new>
#include <vector>

namespace kv {

namespace {

struct EndingThreads {
  std::mutex mutex;
  std::list<std::thread> threads;
  std::vector<QThreadPool*> pools;
};

// Never destroyed: a thread left running at exit stays owned by it.
EndingThreads& endingThreads() {
  static auto* ending = new EndingThreads;
  return *ending;
}

// The thread was joined through its handle: the object forgets it without a join or a detach.
void forgetJoined(std::thread& thread) { new (&thread) std::thread(); }

// Joins the threads of `threads` that have ended, waiting for each until `deadline` when there is one
// (then for none once it has passed). True when none is left.
bool joinEnded(std::list<std::thread>& threads, const timespec* deadline) {
  for (auto it = threads.begin(); it != threads.end();) {
    int joined = deadline ? pthread_clockjoin_np(it->native_handle(), nullptr, CLOCK_MONOTONIC, deadline)
                          : pthread_tryjoin_np(it->native_handle(), nullptr);
    if (joined == ETIMEDOUT) deadline = nullptr;
    if (joined != 0) {
      ++it;  // still working
      continue;
    }
    forgetJoined(*it);
    it = threads.erase(it);
  }
  return threads.empty();
}

timespec monotonicIn(int ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long nanoseconds = static_cast<long long>(now.tv_nsec) + static_cast<long long>(ms % 1000) * 1000000;
  now.tv_sec += ms / 1000 + static_cast<time_t>(nanoseconds / 1000000000);
  now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return now;
}

}  // namespace

void joinLater(std::thread thread) {
  if (!thread.joinable()) return;
  auto& ending = endingThreads();
  std::lock_guard lock(ending.mutex);
  joinEnded(ending.threads, nullptr);
  ending.threads.push_back(std::move(thread));
}

void endPoolThreadsBeforeExit(QThreadPool* pool) {
  auto& ending = endingThreads();
  std::lock_guard lock(ending.mutex);
  ending.pools.push_back(pool);
}

bool endThreadsBeforeExit(int ms) {
  const auto start = std::chrono::steady_clock::now();
  const auto left = [&] {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return std::max(0, ms - static_cast<int>(spent.count()));
  };
  auto& ending = endingThreads();
  std::list<std::thread> threads;
  std::vector<QThreadPool*> pools{QThreadPool::globalInstance()};
  {
    std::lock_guard lock(ending.mutex);
    threads.swap(ending.threads);
    pools.insert(pools.end(), ending.pools.begin(), ending.pools.end());
  }
  // Joined without the lock: a thread that ends may hand on another one meanwhile.
  const timespec deadline = monotonicIn(std::max(ms, 0));
  bool ended = joinEnded(threads, &deadline);
  {
    std::lock_guard lock(ending.mutex);
    ending.threads.splice(ending.threads.end(), threads);
  }
  for (QThreadPool* pool : pools) ended = pool->waitForDone(left()) && ended;
  return ended;
}

}  // namespace kv
