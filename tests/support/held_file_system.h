#pragma once

// A file system that does not answer, for the file operations that run through runFileWork: each
// operation on a path under one of the held places waits at the chosen step (its start, a write
// into a file, or the commit that puts its change in place) until the test releases it (or, so
// that a test of wrong code cannot hang, until a long time has passed). It counts the operations
// and notes whether one ran on the thread of the window. Installed for the object's lifetime.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/platform/bounded_file_work.h"
#include "core/platform/file_work_pool.h"
#include "support/event_loop.h"

namespace kvtest {

class HeldFileSystem {
 public:
  // Operations that are not released within this time go on by themselves.
  static constexpr std::chrono::seconds kLongestHold{20};

  // Holds the operations on `places` and on every path below them at `step`.
  explicit HeldFileSystem(QStringList places, kv::FileWorkStep step = kv::FileWorkStep::start) {
    state_->places = std::move(places);
    kv::setFileWorkStepHookForTesting([state = state_, step](kv::FileWorkStep reached, const QString& path) {
      if (reached != step) return;
      bool held = false;
      for (const QString& place : state->places) held = held || path == place || path.startsWith(place + "/");
      if (!held) return;
      std::unique_lock lock(state->mutex);
      if (!state->holdingNew) return;
      state->operations.fetch_add(1);
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) state->onWindowThread = true;
      state->waiting.fetch_add(1);
      state->released.wait_for(lock, kLongestHold, [&] { return state->open; });
      state->waiting.fetch_sub(1);
    });
  }
  HeldFileSystem(const HeldFileSystem&) = delete;
  HeldFileSystem& operator=(const HeldFileSystem&) = delete;

  ~HeldFileSystem() {
    release();
    kv::setFileWorkStepHookForTesting(nullptr);
  }

  // Lets every held operation, present and later, go on.
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->released.notify_all();
  }

  // Operations that reach the held step from now on go on; those held stay held until release().
  void stopHoldingNew() {
    std::lock_guard lock(state_->mutex);
    state_->holdingNew = false;
  }

  // Operations that reached the held places.
  int operations() const { return state_->operations.load(); }
  // Operations held at this moment.
  int waiting() const { return state_->waiting.load(); }
  bool touchedOnWindowThread() const { return state_->onWindowThread.load(); }

 private:
  struct State {
    QStringList places;
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    bool holdingNew = true;
    std::atomic<int> operations{0};
    std::atomic<int> waiting{0};
    std::atomic<bool> onWindowThread{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs the event loop until no file operation runs on the pool (one whose hold was released, a save
// started in the background): a test that ended meanwhile would leave a thread that reports to a
// program that has ended.
inline bool waitUntilFileWorkEnded(int timeoutMs = 30000) {
  return waitUntil([] { return kv::fileWorkPool()->activeThreadCount() == 0; }, timeoutMs);
}

}  // namespace kvtest
