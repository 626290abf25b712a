#pragma once

// A logo file reader that stands for a slow file system: each read waits until the test releases
// it (or, so that a test of wrong code cannot hang, until a long time has passed), then reads the
// file. It counts the reads and notes whether one ran on the thread of the window.

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "presentation/providers/custom_logo_svg_file.h"

namespace kvtest {

class HeldLogoReader {
 public:
  // Reads that are not released within this time go on by themselves.
  static constexpr std::chrono::seconds kLongestHold{20};

  // The reader to hand to the logo holder; it shares this object's state.
  kv::CustomLogoSvgReader reader() const {
    return [state = state_](const QString& path) {
      state->reads.fetch_add(1);
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) state->readOnWindowThread = true;
      {
        std::unique_lock lock(state->mutex);
        state->waiting.fetch_add(1);
        state->released.wait_for(lock, kLongestHold, [&] { return state->open; });
        state->waiting.fetch_sub(1);
      }
      return kv::readCustomLogoSvgFile(path);
    };
  }

  // Lets every read, present and later, go on.
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->released.notify_all();
  }

  int reads() const { return state_->reads.load(); }
  // Reads held at this moment.
  int waiting() const { return state_->waiting.load(); }
  bool readOnWindowThread() const { return state_->readOnWindowThread.load(); }

  ~HeldLogoReader() { release(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> reads{0};
    std::atomic<int> waiting{0};
    std::atomic<bool> readOnWindowThread{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kvtest
