#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"

namespace kvtest {

// Routes the log calls to a private logger for the test's lifetime and keeps every entry
// that reaches the developer log channel. Worker threads log too: the entries are guarded, read
// as copies, and the logger is never freed, since a worker may still be inside it at the end.
class LogCapture {
 public:
  struct Entry {
    kv::LogLevel level;
    std::string tag;
    std::string message;
  };

  LogCapture() {
    kv::AppLogger::Options options;
    auto store = store_;
    options.console = [store](kv::LogLevel level, std::string_view tag, std::string_view message) {
      std::lock_guard lock(store->mutex);
      store->entries.push_back({level, std::string(tag), std::string(message)});
    };
    options.status = [](const std::string&) {};
    logger_ = new kv::AppLogger(std::move(options));
    retiredLoggers().push_back(logger_);
    kv::AppLogger::setInstance(logger_);
  }
  ~LogCapture() { kv::AppLogger::setInstance(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Entry> entries() const {
    std::lock_guard lock(store_->mutex);
    return store_->entries;
  }
  void clear() {
    std::lock_guard lock(store_->mutex);
    store_->entries.clear();
  }
  // The messages with `tag`, in order.
  std::vector<std::string> messages(const std::string& tag) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
      if (e.tag == tag) out.push_back(e.message);
    }
    return out;
  }
  bool contains(const std::string& text) const {
    const auto all = entries();
    return std::any_of(all.begin(), all.end(),
                       [&](const Entry& e) { return e.message.find(text) != std::string::npos; });
  }

 private:
  struct Store {
    std::mutex mutex;
    std::vector<Entry> entries;
  };
  // Kept reachable for the leak checker.
  static std::vector<kv::AppLogger*>& retiredLoggers() {
    static auto* loggers = new std::vector<kv::AppLogger*>();
    return *loggers;
  }
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
  kv::AppLogger* logger_ = nullptr;
};

}  // namespace kvtest
