/*
 * Ties each timer callback to one context object, so that none runs after that object is
 * destroyed.
 */
#include "core/utils/log_timers.h"

#include <QObject>
#include <QTimer>

namespace kv {

QtLogTimers::QtLogTimers() : context_(std::make_unique<QObject>()) {}

// Defined here because unique_ptr needs the complete QObject type to delete it.
QtLogTimers::~QtLogTimers() = default;

void QtLogTimers::startPeriodic(int ms, std::function<void()> tick) {
  stopPeriodic();
  periodic_ = new QTimer(context_.get());
  QObject::connect(periodic_, &QTimer::timeout, context_.get(), std::move(tick));
  periodic_->start(ms);
}

void QtLogTimers::stopPeriodic() {
  if (!periodic_) return;
  periodic_->stop();
  // Deletion is deferred because tick may call stopPeriodic while this timer is still emitting
  // timeout.
  periodic_->deleteLater();
  periodic_ = nullptr;
}

void QtLogTimers::singleShot(int ms, std::function<void()> callback) {
  QTimer::singleShot(ms, context_.get(), std::move(callback));
}

}  // namespace kv
