#pragma once

// Fakes for the log's injected timers, clock and sinks.

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/app_logger.h"
#include "core/utils/log_timers.h"

namespace kvtest {

// Timers that run only when a test fires them.
class FakeLogTimers : public kv::LogTimers {
 public:
  struct State {
    int periodicMs = 0;
    std::function<void()> periodic;
    std::vector<std::pair<int, std::function<void()>>> pending;  // one-shot timers in order
  };

  explicit FakeLogTimers(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void startPeriodic(int ms, std::function<void()> tick) override {
    state_->periodicMs = ms;
    state_->periodic = std::move(tick);
  }
  void stopPeriodic() override { state_->periodic = nullptr; }
  void singleShot(int ms, std::function<void()> callback) override {
    state_->pending.emplace_back(ms, std::move(callback));
  }

 private:
  std::shared_ptr<State> state_;
};

// Everything a test observes of a logger.
struct LoggerProbe {
  std::shared_ptr<FakeLogTimers::State> timers = std::make_shared<FakeLogTimers::State>();
  std::shared_ptr<int64_t> clockUs = std::make_shared<int64_t>(0);
  std::shared_ptr<std::vector<std::string>> status = std::make_shared<std::vector<std::string>>();
  struct ConsoleLine {
    kv::LogLevel level;
    std::string tag;
    std::string message;
  };
  struct Console {
    std::mutex mutex;
    std::vector<ConsoleLine> lines;
  };
  std::shared_ptr<Console> console = std::make_shared<Console>();

  // Options with the fakes; `writer` may be null (the real file writer).
  kv::AppLogger::Options options(std::unique_ptr<kv::LogFileWriter> writer = nullptr) const {
    kv::AppLogger::Options o;
    auto clock = clockUs;
    o.clock = [clock] { return *clock; };
    o.timers = std::make_unique<FakeLogTimers>(timers);
    o.writer = std::move(writer);
    auto out = status;
    o.status = [out](const std::string& text) { out->push_back(text); };
    auto con = console;
    o.console = [con](kv::LogLevel level, std::string_view tag, std::string_view message) {
      std::lock_guard lock(con->mutex);
      // Very long messages are not kept, to spare memory in overflow tests.
      con->lines.push_back({level, std::string(tag), message.size() > 100000 ? "<long>" : std::string(message)});
    };
    return o;
  }

  std::vector<ConsoleLine> consoleLines() const {
    std::lock_guard lock(console->mutex);
    return console->lines;
  }

  // Runs the periodic flush once.
  void tick() const {
    if (timers->periodic) timers->periodic();
  }
  // Runs the oldest pending one-shot timer; false when there is none.
  bool fireRetry() const {
    if (timers->pending.empty()) return false;
    auto callback = std::move(timers->pending.front().second);
    timers->pending.erase(timers->pending.begin());
    callback();
    return true;
  }
  std::vector<int> pendingWaits() const {
    std::vector<int> waits;
    for (const auto& p : timers->pending) waits.push_back(p.first);
    return waits;
  }
};

// Points HOME at a fresh temporary folder for the life of the object.
class ScopedHome {
 public:
  ScopedHome() : previous_(qgetenv("HOME")), hadHome_(qEnvironmentVariableIsSet("HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
  }
  ~ScopedHome() {
    if (hadHome_) {
      qputenv("HOME", previous_);
    } else {
      qunsetenv("HOME");
    }
  }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
  bool hadHome_;
};

}  // namespace kvtest
