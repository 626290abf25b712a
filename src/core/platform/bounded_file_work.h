#pragma once

// File operations run on the file work pool with a time limit. The window's thread awaits them and
// never touches the file system itself; an operation that does not end in time gives its caller a
// time-out naming the file, while the operation's thread stays behind (the pool takes another
// thread in its place, so that new work still finds one).

#include <qcoro/qcorotask.h>
#include <QString>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/platform/async.h"
#include "core/platform/either.h"

namespace kv {

// How long a file operation may take before its caller is told that the file system does not answer.
inline constexpr int kFileWorkLimitMs = 10000;
// For operations that also pack much data (log archives).
inline constexpr int kLongFileWorkLimitMs = 30000;

// A file operation that did not end within its time limit.
struct FileWorkTimeout {
  QString path;
  int limitMs = 0;

  // "<path>: the file system did not answer within 10 s"
  std::string message() const;
  bool operator==(const FileWorkTimeout&) const = default;
};

template <class T>
using FileWorkResult = Either<FileWorkTimeout, T>;

// On the pool thread of an operation: true once its caller was given a time-out. An operation that
// changes files looks at it before its change, so that what its caller was told failed changes
// nothing. False elsewhere.
bool fileWorkGivenUp();

// Runs on the pool thread before each operation, with the operation's path; tests hold it to stand
// for a file system that does not answer. None when empty.
void setFileWorkHookForTesting(std::function<void(const QString& path)> hook);
// Ends the wait of every operation under way as if its time limit had passed. Window's thread.
void expireFileWorkForTesting();

namespace detail {

// One operation, shared by its caller on the window's thread and the pool thread that runs it.
class FileWorkJob : public std::enable_shared_from_this<FileWorkJob> {
 public:
  FileWorkJob(QString path, int limitMs) : path_(std::move(path)), limitMs_(limitMs) {}
  virtual ~FileWorkJob() = default;
  FileWorkJob(const FileWorkJob&) = delete;
  FileWorkJob& operator=(const FileWorkJob&) = delete;

  const QString& path() const { return path_; }
  int limitMs() const { return limitMs_; }
  // True when the work ended in time (its value or exception is kept), false on time-out.
  // Completed on the window's thread.
  Completer<bool> answered() const { return answered_; }

  // Starts the time limit; the work itself starts with submit(). Window's thread.
  void arm();
  // Puts the work on the pool (at once unless it already timed out). Window's thread.
  void submit(std::function<void()> onSettled = std::function<void()>());

 protected:
  // Pool thread: runs the work and keeps its value or exception.
  virtual void work() = 0;

 private:
  enum Phase : int { queued, running, done, abandoned, stuck };

  void runOnPool();
  void settleOnWindowThread();
  void expire();
  friend void kv::expireFileWorkForTesting();
  friend bool kv::fileWorkGivenUp();

  const QString path_;
  const int limitMs_;
  Completer<bool> answered_;
  std::function<void()> onSettled_;
  std::atomic<int> phase_{queued};
};

template <class T>
class FileWorkJobOf : public FileWorkJob {
 public:
  FileWorkJobOf(QString path, int limitMs, std::function<T()> operation)
      : FileWorkJob(std::move(path), limitMs), operation_(std::move(operation)) {}

  // The outcome once answered() gave true; rethrows what the operation raised.
  FileWorkResult<T> take() {
    if (error_) std::rethrow_exception(error_);
    return FileWorkResult<T>::right(std::move(*value_));
  }
  FileWorkTimeout timeout() const { return FileWorkTimeout{path(), limitMs()}; }

 protected:
  void work() override {
    try {
      value_.emplace(operation_());
    } catch (...) {
      error_ = std::current_exception();
    }
  }

 private:
  std::function<T()> operation_;
  std::optional<T> value_;
  std::exception_ptr error_;
};

template <class T>
QCoro::Task<FileWorkResult<T>> awaitJob(std::shared_ptr<FileWorkJobOf<T>> job) {
  const Completer<bool> answered = job->answered();
  const bool inTime = co_await answered;
  if (!inTime) co_return FileWorkResult<T>::left(job->timeout());
  co_return job->take();
}

}  // namespace detail

// Runs `operation` (which touches the file at `path`) on the file work pool and resumes on the
// window's thread with its value, or with a time-out when it has not ended within `limitMs`; the
// late value is dropped. What the operation raises is raised to the caller. The operation must
// own what it touches (copies, shared pointers): it may outlive its caller.
template <class F, class T = std::invoke_result_t<F&>>
QCoro::Task<FileWorkResult<T>> runFileWork(QString path, F operation, int limitMs = kFileWorkLimitMs) {
  auto job =
      std::make_shared<detail::FileWorkJobOf<T>>(std::move(path), limitMs, std::function<T()>(std::move(operation)));
  job->arm();
  job->submit();
  return detail::awaitJob<T>(std::move(job));
}

// File operations that must not overlap (a read, change and write of one file): each starts when
// the one before has ended, in the order of the calls. The time limit of each counts from its call,
// so operations queued behind one that does not answer time out too, without taking threads.
// Window's thread only.
class FileWorkSequence {
 public:
  FileWorkSequence() : state_(std::make_shared<State>()) {}

  template <class F, class T = std::invoke_result_t<F&>>
  QCoro::Task<FileWorkResult<T>> run(QString path, F operation, int limitMs = kFileWorkLimitMs) {
    auto job =
        std::make_shared<detail::FileWorkJobOf<T>>(std::move(path), limitMs, std::function<T()>(std::move(operation)));
    job->arm();
    state_->waiting.push_back(job);
    startNext(state_);
    return detail::awaitJob<T>(std::move(job));
  }

 private:
  struct State {
    std::deque<std::shared_ptr<detail::FileWorkJob>> waiting;
    bool busy = false;
  };
  static void startNext(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace kv
