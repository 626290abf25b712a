#pragma once

#include <functional>
#include <memory>

namespace kv {

// A repeating timer on the user-interface thread; injectable so that tests tick it by hand.
class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;
  // Calls `tick` every `intervalMs` until stopped; a running timer is restarted.
  virtual void start(int intervalMs, std::function<void()> tick) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

using PeriodicTimerFactory = std::function<std::unique_ptr<PeriodicTimer>()>;

// A PeriodicTimer over QTimer.
std::unique_ptr<PeriodicTimer> makeQtPeriodicTimer();

}  // namespace kv
