#include "kv_ending_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace kvnative {

namespace {

constexpr int kExitWaitMs = 3000;

struct Running {
  std::thread thread;
  bool ended = false;  // its work has returned; the thread only finishes then
};

struct EndingThreads {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<Running> running;
  bool exiting = false;

  // Joins the threads whose work has returned. Under the lock.
  void joinEnded() {
    for (auto it = running.begin(); it != running.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      it->thread.join();
      it = running.erase(it);
    }
  }
};

// Never destroyed: a thread left running at exit still uses it.
EndingThreads& endingThreads() {
  static auto* threads = new EndingThreads;
  return *threads;
}

void endAtExit() { endThreadsForExit(kExitWaitMs); }

}  // namespace

void startEndingThread(std::function<void()> work) {
  auto& threads = endingThreads();
  std::lock_guard lock(threads.mutex);
  if (threads.exiting) return;
  // Run by exit() before the statics made before the first thread are destroyed.
  static const bool registered = std::atexit(endAtExit) == 0;
  (void)registered;
  threads.joinEnded();
  Running& entry = threads.running.emplace_back();
  entry.thread = std::thread([&threads, &entry, work = std::move(work)]() mutable {
    work();
    work = nullptr;  // what it holds goes before the thread counts as ended
    std::lock_guard ended(threads.mutex);
    entry.ended = true;
    threads.changed.notify_all();
  });
}

bool sleepUnlessExiting(int ms) {
  auto& threads = endingThreads();
  std::unique_lock lock(threads.mutex);
  return !threads.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return threads.exiting; });
}

bool endThreadsForExit(int ms) {
  auto& threads = endingThreads();
  std::unique_lock lock(threads.mutex);
  threads.exiting = true;
  threads.changed.notify_all();
  threads.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (const Running& entry : threads.running) {
      if (!entry.ended) return false;
    }
    return true;
  });
  threads.joinEnded();
  return threads.running.empty();
}

}  // namespace kvnative
