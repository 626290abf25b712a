#pragma once

// The one logger of the process. Once initialised, entries made on its thread (the UI thread)
// are queued and written to app.log every 2 seconds; entries made on any other thread reach
// the developer log channel (standard error) only, so the queue is filled by one thread; it is
// locked only so that a last flush can come from another thread when that thread is stuck.
// Failures of the log itself are printed to standard output.

#include <qcoro/qcorotask.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "core/utils/app_log.h"

namespace kv {

struct LogEntry;
class LogFileWriter;
class LogQueue;
class LogTimers;

class AppLogger {
 public:
  static constexpr int kFlushPeriodMs = 2000;
  static constexpr int kWriteRetries = 5;
  static constexpr int kFinalFlushBudgetMs = 500;

  // Microseconds since the epoch (wall clock) or milliseconds of a steady clock.
  using Clock = std::function<int64_t()>;
  // The developer log channel; called from any thread.
  using ConsoleSink = std::function<void(LogLevel level, std::string_view tag, std::string_view message)>;
  // The log's own failure texts; called on the logger's thread.
  using StatusSink = std::function<void(const std::string& text)>;

  // Everything left empty gets the real one: system clocks, Qt timers (made by initialize),
  // a LogFileWriter, standard error and standard output.
  struct Options {
    Clock clock;
    Clock steadyClockMs;
    std::unique_ptr<LogTimers> timers;
    std::unique_ptr<LogFileWriter> writer;
    ConsoleSink console;
    StatusSink status;
  };

  // What the final flush did.
  struct FlushReport {
    int64_t written = 0;
    int64_t dropped = 0;
  };

  AppLogger();
  explicit AppLogger(Options options);
  ~AppLogger();
  AppLogger(const AppLogger&) = delete;
  AppLogger& operator=(const AppLogger&) = delete;

  // The logger of the process, created on first use and never destroyed.
  static AppLogger& instance();
  // Test hook: routes the log calls to `logger` (nullptr: back to the process's own).
  static void setInstance(AppLogger* logger);

  // Finds and creates the log folder, rotates an oversized app.log, starts the 2 s flush timer
  // and marks the logger initialised; the calling thread becomes the logger's thread. Never
  // fails: a failure is printed and the logger counts as initialised all the same.
  QCoro::Task<> initialize();

  // False below the minimum level (info) and, when tags are enabled, for other tags.
  bool shouldLog(LogLevel level, std::string_view tag) const;
  void setMinimumLevel(LogLevel level);
  // An empty set enables every tag.
  void setEnabledTags(std::set<std::string> tags);

  // One log call; an empty tag becomes "APP".
  void log(std::string_view message, std::string_view tag, LogLevel level,
           const std::optional<std::string>& error = std::nullopt, const LogData& data = nullptr);

  // Writes the queued entries to the file (the timers call it). A failed write puts the entry
  // and the rest of the batch back at the head of the queue and retries after 200, 400, 800,
  // 1600 and 3200 ms; after five retries failing entries are dropped.
  void flush();

  // The final flush at exit: writes every queued entry now, on the calling (logger's) thread,
  // without retries. Entries that fail, and those left when `budgetMs` has passed, are dropped.
  FlushReport flushNow(int budgetMs = kFinalFlushBudgetMs);
  // The final flush from any thread, for when the logger's thread cannot make it (it never comes
  // back to its event loop): waits at most `waitMs` for the log to be free, queues `message` as
  // its last entry, then writes as flushNow does. Nothing when the log stays in use meanwhile.
  FlushReport flushNowFromAnyThread(std::string_view message, std::string_view tag, LogLevel level, int waitMs,
                                    int budgetMs = kFinalFlushBudgetMs);

  bool isInitialized() const { return initialized_.load(std::memory_order_acquire); }
  std::optional<QString> logDirectory() const;
  const LogQueue& queue() const { return *queue_; }
  int64_t retryCount() const { return retryCount_; }
  int64_t droppedCount() const { return droppedCount_; }

 private:
  bool onLoggerThread() const;
  void addToQueue(LogEntry entry);
  FlushReport flushQueued(int budgetMs);
  void startFlushTimer();
  void print(const std::string& text) const;
  int64_t now() const;
  int64_t steadyNowMs() const;

  Options options_;
  // Held while the queue or the writer is used.
  std::timed_mutex queueMutex_;
  std::unique_ptr<LogQueue> queue_;
  std::atomic<bool> initialized_{false};
  std::thread::id loggerThread_;
  bool flushing_ = false;
  int64_t retryCount_ = 0;
  int64_t droppedCount_ = 0;

  std::atomic<int> minimumLevel_{static_cast<int>(LogLevel::info)};
  std::atomic<bool> tagsEnabled_{false};
  mutable std::mutex tagsMutex_;
  std::set<std::string, std::less<>> enabledTags_;
};

}  // namespace kv
