/*
 * Supplies one process-wide pool for file work and raises its thread limit while workers are
 * reported stuck, so that blocked ones do not use up the room for others. Each fileWorkStuck() is
 * to be paired with one fileWorkNoLongerStuck().
 */
#include "core/platform/file_work_pool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <mutex>

#include "core/platform/ending_threads.h"

namespace kv {

namespace {

constexpr int kMinFileWorkThreads = 4;

int ownFileWorkThreads() { return std::max(kMinFileWorkThreads, QThread::idealThreadCount()); }

std::mutex& stuckMutex() {
  static std::mutex mutex;
  return mutex;
}

int& stuckCount() {
  static int count = 0;
  return count;
}

// Callers hold stuckMutex(), so count and limit change together. With 8 own threads and 2 stuck
// the limit is 10, provided the cap allows 2.
void applyThreadCount() {
  fileWorkPool()->setMaxThreadCount(ownFileWorkThreads() + std::min(stuckCount(), kMaxStuckFileWorkThreads));
}

}  // namespace

QThreadPool* fileWorkPool() {
  // Never destroyed: work may still wait on a file system when the process ends.
  static QThreadPool* pool = [] {
    auto* threads = new QThreadPool;
    threads->setObjectName("fileWorkPool");
    threads->setMaxThreadCount(ownFileWorkThreads());
    endPoolThreadsBeforeExit(threads);
    return threads;
  }();
  return pool;
}

void fileWorkStuck() {
  std::lock_guard lock(stuckMutex());
  ++stuckCount();
  applyThreadCount();
}

void fileWorkNoLongerStuck() {
  std::lock_guard lock(stuckMutex());
  stuckCount() = std::max(0, stuckCount() - 1);
  applyThreadCount();
}

int stuckFileWorkCount() {
  std::lock_guard lock(stuckMutex());
  return stuckCount();
}

}  // namespace kv
