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

using FileWorkHook = std::function<void(const QString& path)>;

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const FileWorkHook>& hookSlot() {
  static std::shared_ptr<const FileWorkHook> hook;
  return hook;
}

void callHook(const QString& path) {
  std::shared_ptr<const FileWorkHook> hook;
  {
    std::lock_guard lock(hookMutex());
    hook = hookSlot();
  }
  if (hook && *hook) (*hook)(path);
}

// The jobs whose time limit runs, for expireFileWorkForTesting. Window's thread only.
std::vector<std::weak_ptr<detail::FileWorkJob>>& armedJobs() {
  static std::vector<std::weak_ptr<detail::FileWorkJob>> jobs;
  return jobs;
}

// The operation that runs on this pool thread.
thread_local const detail::FileWorkJob* currentJob = nullptr;

QString limitText(int limitMs) {
  if (limitMs % 1000 == 0) return QString::number(limitMs / 1000) + " s";
  return QString::number(limitMs) + " ms";
}

}  // namespace

std::string FileWorkTimeout::message() const {
  return (path + ": the file system did not answer within " + limitText(limitMs)).toStdString();
}

void setFileWorkHookForTesting(std::function<void(const QString& path)> hook) {
  std::lock_guard lock(hookMutex());
  hookSlot() = hook ? std::make_shared<const FileWorkHook>(std::move(hook)) : nullptr;
}

bool fileWorkGivenUp() { return currentJob && currentJob->phase_.load() == detail::FileWorkJob::stuck; }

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
  fileWorkPool()->start([self = shared_from_this()] { self->runOnPool(); });
}

void FileWorkJob::runOnPool() {
  int expected = queued;
  if (phase_.compare_exchange_strong(expected, running)) {
    currentJob = this;
    callHook(path_);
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

void FileWorkJob::expire() {
  if (answered_.isCompleted()) return;
  int expected = queued;
  if (phase_.compare_exchange_strong(expected, abandoned)) {
    answered_.complete(false);
    return;
  }
  if (expected == running) {
    // Counted before the switch: the pool thread counts its end only once it finds the switch.
    fileWorkStuck();
    if (phase_.compare_exchange_strong(expected, stuck)) {
      answered_.complete(false);
      return;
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
