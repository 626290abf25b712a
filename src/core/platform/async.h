#pragma once

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

// Waits `ms` milliseconds on the event loop.
QCoro::Task<> delay(int ms);

// A one-shot value that any number of coroutines can await (like a promise that is set later).
// Only the first complete() counts; awaiting a completed one resumes at once. UI thread only.
template <class T>
class Completer {
  struct State {
    std::optional<T> value;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->value.has_value(); }

  // Returns false when already completed.
  bool complete(T value) {
    if (state_->value) return false;
    state_->value = std::move(value);
    auto waiters = std::move(state_->waiters);
    auto keep = state_;
    for (auto handle : waiters) handle.resume();
    return true;
  }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    T await_resume() { return *state->value; }
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

  const std::optional<T>& value() const { return state_->value; }

 private:
  std::shared_ptr<State> state_;
};

template <>
class Completer<void> {
 public:
  bool isCompleted() const { return inner_.isCompleted(); }
  bool complete() { return inner_.complete(true); }
  auto operator co_await() const {
    struct Awaiter {
      Completer<bool>::Awaiter inner;
      bool await_ready() const noexcept { return inner.await_ready(); }
      void await_suspend(std::coroutine_handle<> h) { inner.await_suspend(h); }
      void await_resume() {}
    };
    return Awaiter{inner_.operator co_await()};
  }

 private:
  Completer<bool> inner_;
};

namespace detail {
template <class T>
QCoro::Task<> forwardResult(QCoro::Task<T> task, Completer<std::optional<T>> done) {
  T value = co_await std::move(task);
  done.complete(std::optional<T>(std::move(value)));
}
inline QCoro::Task<> forwardVoid(QCoro::Task<> task, Completer<bool> done) {
  co_await std::move(task);
  done.complete(true);
}
}  // namespace detail

// Races `task` against a timer of `ms` milliseconds: the result, or nothing on time-out.
// The loser's late result is ignored. The task must not throw.
template <class T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, int ms) {
  Completer<std::optional<T>> done;
  detail::forwardResult<T>(std::move(task), done);
  if (!done.isCompleted()) {
    QTimer::singleShot(ms, [done]() mutable { done.complete(std::nullopt); });
  }
  co_return co_await done;
}

// Time-out for a task without result: true when it finished in time.
QCoro::Task<bool> withTimeoutVoid(QCoro::Task<> task, int ms);

// Starts a coroutine without awaiting it (fire and forget).
template <class T>
void spawn(QCoro::Task<T>&& task) {
  auto dropped = std::move(task);
  (void)dropped;
}

}  // namespace kv
