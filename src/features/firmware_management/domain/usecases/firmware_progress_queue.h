#pragma once

#include <qcoro/qcorotask.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/async.h"

namespace kv {

// The percentages a firmware write reports, in their order. Open from the write's start until
// close() (when the write call returns); reports after that are dropped. UI thread only.
class FirmwareProgressQueue {
 public:
  FirmwareProgressQueue();

  // The callback for the SDK's write call; it may outlive the queue.
  std::function<void(int)> reporter() const;
  void close();
  // The next report, waiting for one while open; none once closed and drained.
  QCoro::Task<std::optional<int>> next();

 private:
  struct State {
    bool open = true;
    std::deque<int> reports;
    std::optional<Completer<void>> wake;
  };
  static void wakeWaiter(State& state);

  std::shared_ptr<State> state_;
};

}  // namespace kv
