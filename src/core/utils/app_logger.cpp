#include "core/utils/app_logger.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/utils/log_entry.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_queue.h"
#include "core/utils/log_timers.h"
#include "core/utils/platform_paths.h"

namespace kv {

namespace {

constexpr const char kTag[] = "AppLogger";
constexpr std::string_view kDefaultTag = "APP";

void writeToStandardError(LogLevel level, std::string_view tag, std::string_view message) {
  std::string line;
  line.reserve(tag.size() + message.size() + 12);
  line += logLevelLabel(level);
  line += " [";
  line += tag;
  line += "] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void writeToStandardOutput(const std::string& text) {
  std::string line = text + '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::atomic<AppLogger*> currentLogger{nullptr};

}  // namespace

AppLogger::AppLogger() : AppLogger(Options{}) {}

AppLogger::AppLogger(Options options) : options_(std::move(options)), queue_(std::make_unique<LogQueue>()) {
  if (!options_.writer) options_.writer = std::make_unique<LogFileWriter>();
  if (!options_.console) options_.console = writeToStandardError;
  if (!options_.status) options_.status = writeToStandardOutput;
  options_.writer->setStatusPrinter(options_.status);
}

AppLogger::~AppLogger() = default;

AppLogger& AppLogger::instance() {
  if (AppLogger* logger = currentLogger.load(std::memory_order_acquire)) return *logger;
  // Never destroyed: worker threads may still log while the process ends.
  static AppLogger* processLogger = new AppLogger();
  return *processLogger;
}

void AppLogger::setInstance(AppLogger* logger) { currentLogger.store(logger, std::memory_order_release); }

int64_t AppLogger::now() const {
  if (options_.clock) return options_.clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t AppLogger::steadyNowMs() const {
  if (options_.steadyClockMs) return options_.steadyClockMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppLogger::print(const std::string& text) const { options_.status(text); }

std::optional<QString> AppLogger::logDirectory() const { return options_.writer->folder(); }

bool AppLogger::onLoggerThread() const {
  return initialized_.load(std::memory_order_acquire) && std::this_thread::get_id() == loggerThread_;
}

bool AppLogger::shouldLog(LogLevel level, std::string_view tag) const {
  if (static_cast<int>(level) < minimumLevel_.load(std::memory_order_relaxed)) return false;
  if (!tagsEnabled_.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(tagsMutex_);
  return enabledTags_.empty() || enabledTags_.find(tag) != enabledTags_.end();
}

void AppLogger::setMinimumLevel(LogLevel level) {
  minimumLevel_.store(static_cast<int>(level), std::memory_order_relaxed);
}

void AppLogger::setEnabledTags(std::set<std::string> tags) {
  std::lock_guard lock(tagsMutex_);
  enabledTags_ = std::set<std::string, std::less<>>(tags.begin(), tags.end());
  tagsEnabled_.store(!enabledTags_.empty(), std::memory_order_release);
}

void AppLogger::log(std::string_view message, std::string_view tag, LogLevel level,
                    const std::optional<std::string>& error, const LogData& data) {
  if (tag.empty()) tag = kDefaultTag;
  if (!shouldLog(level, tag)) return;
  if (!onLoggerThread()) {
    // Before initialisation, and on every thread but the logger's, the entry reaches only the
    // developer log channel; the queue belongs to the logger's thread.
    options_.console(level, tag, message);
    return;
  }
  LogEntry entry = makeLogEntry(message, level, std::string(tag), now(), error, data);
  options_.console(level, tag, message);
  addToQueue(std::move(entry));
}

void AppLogger::addToQueue(LogEntry entry) {
  std::lock_guard lock(queueMutex_);
  LogQueue::AddOutcome outcome = queue_->add(std::move(entry));
  if (outcome.appendedWithoutOverflow) {
    retryCount_ = 0;
    return;
  }
  droppedCount_ += outcome.evicted;
  if (outcome.appended) return;
  ++droppedCount_;
  if (droppedCount_ % 100 == 0) {
    print("AppLogger: Dropped " + std::to_string(droppedCount_) + " log entries due to queue overflow");
  }
}

QCoro::Task<> AppLogger::initialize() {
  if (isInitialized()) co_return;
  loggerThread_ = std::this_thread::get_id();
  try {
    QString folder = PlatformPaths::getLogDirectoryPath();
    options_.writer->setFolder(folder);
    std::filesystem::create_directories(folder.toStdString());
    options_.writer->rotateIfNeeded();
    startFlushTimer();
    initialized_.store(true, std::memory_order_release);

    log("Enhanced AppLogger initialized successfully", kTag, LogLevel::debug);
    log("Log directory: " + folder.toStdString(), kTag, LogLevel::debug);
    LogData configuration = LogData::object();
    configuration["minimumLevel"] = std::string(logLevelLabel(static_cast<LogLevel>(minimumLevel_.load())));
    {
      std::lock_guard lock(tagsMutex_);
      if (enabledTags_.empty()) {
        configuration["enabledTags"] = "ALL";
      } else {
        configuration["enabledTags"] = LogData(std::vector<std::string>(enabledTags_.begin(), enabledTags_.end()));
      }
    }
    configuration["structuredLogging"] = true;
    configuration["coloredConsole"] = false;
    configuration["maxFileSize"] = "10MB";
    configuration["maxFiles"] = LogFileWriter::kRotatedFiles;
    log("Logging configuration:", kTag, LogLevel::info, std::nullopt, configuration);
  } catch (const std::exception& error) {
    print(std::string("AppLogger: Failed to initialize file logging: ") + error.what());
    initialized_.store(true, std::memory_order_release);
  } catch (...) {
    print("AppLogger: Failed to initialize file logging: Instance of 'Object'");
    initialized_.store(true, std::memory_order_release);
  }
}

void AppLogger::startFlushTimer() {
  if (!options_.timers) options_.timers = std::make_unique<QtLogTimers>();
  options_.timers->startPeriodic(kFlushPeriodMs, [this] { flush(); });
}

void AppLogger::flush() {
  std::lock_guard lock(queueMutex_);
  if (queue_->empty() || flushing_) return;
  flushing_ = true;
  try {
    LogQueue::Batch batch = queue_->takeAll();
    for (auto it = batch.begin(); it != batch.end(); ++it) {
      bool written = false;
      try {
        written = options_.writer->write(*it);
      } catch (...) {
        written = false;
      }
      if (written) continue;
      if (retryCount_ < kWriteRetries) {
        queue_->requeueFront(it, batch.end());
        ++retryCount_;
        const int wait = 100 << retryCount_;
        print("AppLogger: Write failed, retrying in " + std::to_string(wait) + "ms (attempt " +
              std::to_string(retryCount_) + ")");
        options_.timers->singleShot(wait, [this] { flush(); });
        break;
      }
      ++droppedCount_;
      print("AppLogger: Dropped log entry after " + std::to_string(kWriteRetries) + " retries: " + it->message);
    }
    options_.writer->endBatch();
    if (droppedCount_ > 0 && droppedCount_ % 50 == 0) {
      print("AppLogger Stats: Queue=" + std::to_string(queue_->size()) + ", Memory=" + std::to_string(queue_->bytes()) +
            "B, Dropped=" + std::to_string(droppedCount_));
    }
  } catch (...) {
  }
  flushing_ = false;
}

AppLogger::FlushReport AppLogger::flushNow(int budgetMs) {
  if (!onLoggerThread()) return {};
  std::lock_guard lock(queueMutex_);
  return flushQueued(budgetMs);
}

AppLogger::FlushReport AppLogger::flushNowFromAnyThread(std::string_view message, std::string_view tag, LogLevel level,
                                                        int waitMs, int budgetMs) {
  if (!isInitialized()) return {};
  std::unique_lock lock(queueMutex_, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(waitMs))) return {};
  if (tag.empty()) tag = kDefaultTag;
  if (shouldLog(level, tag)) {
    options_.console(level, tag, message);
    queue_->add(makeLogEntry(message, level, std::string(tag), now(), std::nullopt, nullptr));
  }
  return flushQueued(budgetMs);
}

// With queueMutex_ held.
AppLogger::FlushReport AppLogger::flushQueued(int budgetMs) {
  FlushReport report;
  if (flushing_ || queue_->empty()) return report;
  flushing_ = true;
  try {
    const int64_t deadline = steadyNowMs() + budgetMs;
    LogQueue::Batch batch = queue_->takeAll();
    for (auto it = batch.begin(); it != batch.end(); ++it) {
      if (steadyNowMs() > deadline) {
        report.dropped += batch.end() - it;
        break;
      }
      bool written = false;
      try {
        written = options_.writer->write(*it);
      } catch (...) {
        written = false;
      }
      written ? ++report.written : ++report.dropped;
    }
    options_.writer->endBatch();
  } catch (...) {
  }
  droppedCount_ += report.dropped;
  if (report.dropped > 0) {
    print("AppLogger: Final flush dropped " + std::to_string(report.dropped) + " log entries");
  }
  flushing_ = false;
  return report;
}

}  // namespace kv
