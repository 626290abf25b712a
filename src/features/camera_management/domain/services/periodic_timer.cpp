#include "features/camera_management/domain/services/periodic_timer.h"

#include <QTimer>

namespace kv {

namespace {

class QtPeriodicTimer : public PeriodicTimer {
 public:
  void start(int intervalMs, std::function<void()> tick) override {
    timer_.stop();
    QObject::disconnect(connection_);
    connection_ = QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start(intervalMs);
  }
  void stop() override {
    timer_.stop();
    QObject::disconnect(connection_);
  }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

}  // namespace

std::unique_ptr<PeriodicTimer> makeQtPeriodicTimer() { return std::make_unique<QtPeriodicTimer>(); }

}  // namespace kv
