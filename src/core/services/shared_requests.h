#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/platform/async.h"
#include "core/platform/cancellation.h"

namespace kv {

// Overlapping requests for one key share one run of the work: the first request starts it, the
// others wait for the same value or error, and the key is free again once the run has ended (a
// cache then serves later requests). The runs are owned here; the run's coroutine keeps only a weak
// reference back, so no run keeps itself alive. When this goes away first, the waiters of an
// unfinished run get CancelledError. UI thread only.
template <class T>
class SharedRequests {
 public:
  using Work = std::function<QCoro::Task<T>()>;

  SharedRequests() = default;
  SharedRequests(const SharedRequests&) = delete;
  SharedRequests& operator=(const SharedRequests&) = delete;
  ~SharedRequests() {
    auto unfinished = std::move(*runs_);
    runs_->clear();
    for (auto& [key, run] : unfinished)
      run.done.complete(Outcome{std::nullopt, std::make_exception_ptr(CancelledError())});
  }

  // The value of the run for `key`: the running one, else a new run of `work`.
  QCoro::Task<T> request(std::string key, Work work) {
    Completer<Outcome> done;
    if (auto running = runs_->find(key); running != runs_->end()) {
      done = running->second.done;
    } else {
      Run run;
      run.done = done;
      runs_->emplace(key, std::move(run));
      auto task = drive(runs_, key, std::move(work), done);
      // A run that ended at once has left already.
      if (!done.isCompleted()) runs_->at(key).task = std::move(task);
    }
    const Outcome outcome = co_await done;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return T(*outcome.value);
  }

 private:
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
  };
  struct Run {
    Completer<Outcome> done;
    QCoro::Task<> task;
  };
  using Runs = std::map<std::string, Run>;

  static QCoro::Task<> drive(std::weak_ptr<Runs> runs, std::string key, Work work, Completer<Outcome> done) {
    Outcome outcome;
    try {
      // The task is made in a statement of its own: no temporaries live across the await.
      auto pending = work();
      outcome.value.emplace(co_await std::move(pending));
    } catch (...) {
      outcome.error = std::current_exception();
    }
    // The key is free before the waiters resume, so that a waiter may start the next run.
    if (auto owner = runs.lock()) owner->erase(key);
    done.complete(std::move(outcome));
  }

  std::shared_ptr<Runs> runs_ = std::make_shared<Runs>();
};

}  // namespace kv
