#pragma once

// A task started now and looked at later, while the event loop runs: whether it ended and with what.

#include <qcoro/qcorotask.h>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "support/event_loop.h"

namespace kvtest {

template <class T>
class StartedTask {
 public:
  explicit StartedTask(QCoro::Task<T>&& task) : outcome_(std::make_unique<Outcome>()) {
    runner_ = detail::capture<T>(std::move(task), &outcome_->value, &outcome_->error, &outcome_->done);
  }

  bool done() const { return outcome_->done; }
  // Runs the event loop until the task ended; false when it did not within `timeoutMs`.
  bool waitDone(int timeoutMs = 5000) const {
    return waitUntil([this] { return outcome_->done; }, timeoutMs);
  }
  // The task's value; rethrows what it raised. Only once done.
  const T& value() const {
    if (outcome_->error) std::rethrow_exception(outcome_->error);
    return *outcome_->value;
  }

 private:
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
  };
  std::unique_ptr<Outcome> outcome_;
  QCoro::Task<> runner_;
};

}  // namespace kvtest
