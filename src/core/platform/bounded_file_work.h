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
  // How far the operation had come.
  enum class Stage {
    // It waited on the file system.
    working,
    // It never got a thread: every thread of the file work pool waits on earlier operations.
    notStarted,
    // It was putting its change in place (FileWorkCommit), which may still take effect.
    committing,
  };

  QString path;
  int limitMs = 0;
  Stage stage = Stage::working;
  // For notStarted: the operations past their time limit that held the threads.
  int heldOperations = 0;

  // "<path>: the file system did not answer within 10 s", or what kept it from starting, or that
  // its change may still take effect.
  std::string message() const;
  bool operator==(const FileWorkTimeout&) const = default;
};

template <class T>
using FileWorkResult = Either<FileWorkTimeout, T>;

// On the pool thread of an operation: true once its caller was given a time-out. False elsewhere.
// An operation that changes files takes a FileWorkCommit for each change it puts in place.
bool fileWorkGivenUp();

// Taken by an operation on the pool right before it puts a change in place (the rename of a
// written file, a link, a move) and held until that call returns. claimed() is false when the
// operation's caller was already told of a time-out: the operation must then change nothing and
// remove what it wrote. Once claimed, a time-out no longer stops the change: the caller is told
// that it may still take effect (a rename that the kernel holds). Always claimed off the pool.
class FileWorkCommit {
 public:
  explicit FileWorkCommit(const QString& path);
  ~FileWorkCommit();
  FileWorkCommit(const FileWorkCommit&) = delete;
  FileWorkCommit& operator=(const FileWorkCommit&) = delete;

  bool claimed() const { return claimed_; }

 private:
  bool claimed_ = true;
  bool holds_ = false;
};

// The steps of a file operation at which a test can hold it.
enum class FileWorkStep {
  // Before the operation's work.
  start,
  // Before bytes go into a file of the operation's place.
  write,
  // Inside a claimed FileWorkCommit, before the change is put in place.
  commit,
};

// Called by file operations at their steps (not at start); runs the test hook. Any thread.
void fileWorkStepReached(FileWorkStep step, const QString& path);

// Runs on the pool thread before each operation, with the operation's path; tests hold it to stand
// for a file system that does not answer. None when empty.
void setFileWorkHookForTesting(std::function<void(const QString& path)> hook);
// The same at every step of an operation; replaces the hook above.
void setFileWorkStepHookForTesting(std::function<void(FileWorkStep step, const QString& path)> hook);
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
  // The operation that must end before this one is submitted (a sequence's). Window's thread.
  void waitBehind(std::weak_ptr<FileWorkJob> ahead) { ahead_ = std::move(ahead); }
  // How far it came before it timed out. Window's thread, once answered() gave false.
  FileWorkTimeout timeout() const { return FileWorkTimeout{path_, limitMs_, timeoutStage_, heldOperations_}; }

 protected:
  // Pool thread: runs the work and keeps its value or exception.
  virtual void work() = 0;

 private:
  enum Phase : int { queued, running, committing, done, abandoned, stuck };

  void runOnPool();
  void settleOnWindowThread();
  void expire();
  // True when neither this operation nor the one it waits behind got a thread. Window's thread.
  bool neverGotAThread() const;
  friend void kv::expireFileWorkForTesting();
  friend bool kv::fileWorkGivenUp();
  friend class kv::FileWorkCommit;

  const QString path_;
  const int limitMs_;
  Completer<bool> answered_;
  std::function<void()> onSettled_;
  std::weak_ptr<FileWorkJob> ahead_;
  bool submitted_ = false;
  FileWorkTimeout::Stage timeoutStage_ = FileWorkTimeout::Stage::working;
  int heldOperations_ = 0;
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
// so operations queued behind one that does not answer time out too, without taking threads, and
// as the one before them did (the file system did not answer, or no thread was free).
// Window's thread only.
class FileWorkSequence {
 public:
  FileWorkSequence() : state_(std::make_shared<State>()) {}

  template <class F, class T = std::invoke_result_t<F&>>
  QCoro::Task<FileWorkResult<T>> run(QString path, F operation, int limitMs = kFileWorkLimitMs) {
    auto job =
        std::make_shared<detail::FileWorkJobOf<T>>(std::move(path), limitMs, std::function<T()>(std::move(operation)));
    job->arm();
    job->waitBehind(state_->last);
    state_->last = job;
    state_->waiting.push_back(job);
    startNext(state_);
    return detail::awaitJob<T>(std::move(job));
  }

 private:
  struct State {
    std::deque<std::shared_ptr<detail::FileWorkJob>> waiting;
    // The operation called last.
    std::weak_ptr<detail::FileWorkJob> last;
    bool busy = false;
  };
  static void startNext(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace kv
