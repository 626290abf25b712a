#include "core/platform/bounded_file_work.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/platform/file_work_pool.h"

namespace kv {

namespace {

using FileWorkHook = std::function<void(FileWorkStep step, const QString& path)>;

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const FileWorkHook>& hookSlot() {
  static std::shared_ptr<const FileWorkHook> hook;
  return hook;
}

// Whether a hook is set, so that the steps of operations cost nothing without one.
std::atomic<bool> hookSet{false};

void callHook(FileWorkStep step, const QString& path) {
  if (!hookSet.load()) return;
  std::shared_ptr<const FileWorkHook> hook;
  {
    std::lock_guard lock(hookMutex());
    hook = hookSlot();
  }
  if (hook && *hook) (*hook)(step, path);
}

// The jobs whose time limit runs, for expireFileWorkForTesting. Window's thread only.
std::vector<std::weak_ptr<detail::FileWorkJob>>& armedJobs() {
  static std::vector<std::weak_ptr<detail::FileWorkJob>> jobs;
  return jobs;
}

// The operation that runs on this pool thread, and how many FileWorkCommits it holds.
thread_local detail::FileWorkJob* currentJob = nullptr;
thread_local int heldCommits = 0;

QString limitText(int limitMs) {
  if (limitMs % 1000 == 0) return QString::number(limitMs / 1000) + " s";
  return QString::number(limitMs) + " ms";
}

}  // namespace

std::string FileWorkTimeout::message() const {
  const QString limit = limitText(limitMs);
  switch (stage) {
    case Stage::notStarted:
      if (heldOperations > 0) {
        return (path + ": not reached within " + limit + ": " + QString::number(heldOperations) +
                (heldOperations == 1 ? " earlier file operation does" : " earlier file operations do") + " not answer")
            .toStdString();
      }
      return (path + ": not reached within " + limit + ": every file work thread was busy").toStdString();
    case Stage::committing:
      return (path + ": the file system did not answer within " + limit +
              " while the change was put in place; it may still take effect")
          .toStdString();
    case Stage::working:
      break;
  }
  return (path + ": the file system did not answer within " + limit).toStdString();
}

void setFileWorkStepHookForTesting(std::function<void(FileWorkStep step, const QString& path)> hook) {
  std::lock_guard lock(hookMutex());
  hookSlot() = hook ? std::make_shared<const FileWorkHook>(std::move(hook)) : nullptr;
  hookSet.store(hookSlot() != nullptr);
}

void setFileWorkHookForTesting(std::function<void(const QString& path)> hook) {
  if (!hook) {
    setFileWorkStepHookForTesting(nullptr);
    return;
  }
  setFileWorkStepHookForTesting([hook = std::move(hook)](FileWorkStep step, const QString& path) {
    if (step == FileWorkStep::start) hook(path);
  });
}

void fileWorkStepReached(FileWorkStep step, const QString& path) { callHook(step, path); }

bool fileWorkGivenUp() { return currentJob && currentJob->phase_.load() == detail::FileWorkJob::stuck; }

FileWorkCommit::FileWorkCommit(const QString& path) {
  detail::FileWorkJob* job = currentJob;
  if (!job) return;
  if (heldCommits == 0) {
    // Against expire(): either the time-out came first and nothing is changed, or the change is
    // under way before the caller hears of the time-out.
    int expected = detail::FileWorkJob::running;
    claimed_ = job->phase_.compare_exchange_strong(expected, detail::FileWorkJob::committing);
  } else {
    claimed_ = job->phase_.load() != detail::FileWorkJob::stuck;
  }
  if (!claimed_) return;
  holds_ = true;
  ++heldCommits;
  callHook(FileWorkStep::commit, path);
}

FileWorkCommit::~FileWorkCommit() {
  if (!holds_) return;
  if (--heldCommits > 0) return;
  // Past its limit it stays stuck, and later changes are refused.
  int expected = detail::FileWorkJob::committing;
  if (currentJob) currentJob->phase_.compare_exchange_strong(expected, detail::FileWorkJob::running);
}

void expireFileWorkForTesting() {
  const std::vector<std::weak_ptr<detail::FileWorkJob>> jobs = armedJobs();
  for (const auto& weak : jobs) {
    if (auto job = weak.lock()) job->expire();
  }
}

namespace detail {

void FileWorkJob::arm() {
  auto& jobs = armedJobs();
  std::erase_if(jobs, [](const std::weak_ptr<FileWorkJob>& weak) {
    auto job = weak.lock();
    return !job || job->answered_.isCompleted();
  });
  jobs.push_back(weak_from_this());
  std::weak_ptr<FileWorkJob> weak = weak_from_this();
  QTimer::singleShot(limitMs_, QCoreApplication::instance(), [weak] {
    if (auto job = weak.lock()) job->expire();
  });
}

void FileWorkJob::submit(std::function<void()> onSettled) {
  onSettled_ = std::move(onSettled);
  submitted_ = true;
  fileWorkPool()->start([self = shared_from_this()] { self->runOnPool(); });
}

void FileWorkJob::runOnPool() {
  int expected = queued;
  if (phase_.compare_exchange_strong(expected, running)) {
    currentJob = this;
    heldCommits = 0;
    callHook(FileWorkStep::start, path_);
    work();
    currentJob = nullptr;
    expected = running;
    // Past its limit the pool took a thread in its place; that one goes again.
    if (!phase_.compare_exchange_strong(expected, done)) fileWorkNoLongerStuck();
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [self = shared_from_this()] { self->settleOnWindowThread(); },
      Qt::QueuedConnection);
}

void FileWorkJob::settleOnWindowThread() {
  if (phase_.load() == done && !answered_.isCompleted()) answered_.complete(true);
  auto settled = std::move(onSettled_);
  onSettled_ = nullptr;
  if (settled) settled();
}

bool FileWorkJob::neverGotAThread() const {
  if (submitted_) {
    const int phase = phase_.load();
    return phase == queued || phase == abandoned;
  }
  const auto ahead = ahead_.lock();
  return ahead && ahead->neverGotAThread();
}

void FileWorkJob::expire() {
  if (answered_.isCompleted()) return;
  int expected = queued;
  if (phase_.compare_exchange_strong(expected, abandoned)) {
    if (neverGotAThread()) {
      timeoutStage_ = FileWorkTimeout::Stage::notStarted;
      heldOperations_ = stuckFileWorkCount();
    }
    answered_.complete(false);
    return;
  }
  if (expected == running || expected == committing) {
    // Counted before the switch: the pool thread counts its end only once it finds the switch.
    fileWorkStuck();
    // The pool thread may go from running to committing and back meanwhile.
    while (expected == running || expected == committing) {
      const int from = expected;
      if (phase_.compare_exchange_strong(expected, stuck)) {
        if (from == committing) timeoutStage_ = FileWorkTimeout::Stage::committing;
        answered_.complete(false);
        return;
      }
    }
    fileWorkNoLongerStuck();
  }
  // Ended just now: its value is there.
  if (phase_.load() == done) answered_.complete(true);
}

}  // namespace detail

void FileWorkSequence::startNext(const std::shared_ptr<State>& state) {
  if (state->busy) return;
  while (!state->waiting.empty()) {
    std::shared_ptr<detail::FileWorkJob> job = std::move(state->waiting.front());
    state->waiting.pop_front();
    if (job->answered().isCompleted()) continue;  // timed out while waiting for its turn
    state->busy = true;
    std::weak_ptr<State> weak = state;
    job->submit([weak] {
      auto current = weak.lock();
      if (!current) return;
      current->busy = false;
      startNext(current);
    });
    return;
  }
}

}  // namespace kv
