#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"

namespace kvtest {

// Routes the log calls to a private logger for the test's lifetime and keeps every entry
// that reaches the developer log channel.
class LogCapture {
 public:
  struct Entry {
    kv::LogLevel level;
    std::string tag;
    std::string message;
  };

  LogCapture() {
    kv::AppLogger::Options options;
    auto entries = entries_;
    options.console = [entries](kv::LogLevel level, std::string_view tag, std::string_view message) {
      entries->push_back({level, std::string(tag), std::string(message)});
    };
    options.status = [](const std::string&) {};
    logger_ = std::make_unique<kv::AppLogger>(std::move(options));
    kv::AppLogger::setInstance(logger_.get());
  }
  ~LogCapture() { kv::AppLogger::setInstance(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Entry>& entries() const { return *entries_; }
  void clear() { entries_->clear(); }
  // The messages with `tag`, in order.
  std::vector<std::string> messages(const std::string& tag) const {
    std::vector<std::string> out;
    for (const auto& e : *entries_) {
      if (e.tag == tag) out.push_back(e.message);
    }
    return out;
  }
  bool contains(const std::string& text) const {
    return std::any_of(entries_->begin(), entries_->end(),
                       [&](const Entry& e) { return e.message.find(text) != std::string::npos; });
  }

 private:
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
  std::unique_ptr<kv::AppLogger> logger_;
};

}  // namespace kvtest
