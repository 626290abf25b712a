#pragma once

#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace kv {

// The timers of the log: the periodic flush and the one-shot retries. Tests inject their own.
class LogTimers {
 public:
  virtual ~LogTimers() = default;
  // Runs `tick` every `ms` milliseconds; replaces an earlier periodic timer.
  virtual void startPeriodic(int ms, std::function<void()> tick) = 0;
  virtual void stopPeriodic() = 0;
  // Runs `callback` once after `ms` milliseconds.
  virtual void singleShot(int ms, std::function<void()> callback) = 0;
};

// Qt timers on the thread that creates the object. Pending timers end with the object.
class QtLogTimers : public LogTimers {
 public:
  QtLogTimers();
  ~QtLogTimers() override;
  void startPeriodic(int ms, std::function<void()> tick) override;
  void stopPeriodic() override;
  void singleShot(int ms, std::function<void()> callback) override;

 private:
  std::unique_ptr<QObject> context_;
  QTimer* periodic_ = nullptr;
};

}  // namespace kv
