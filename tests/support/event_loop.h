#pragma once

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kvtest {

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::usleep(200);
  }
  return true;
}

// Runs the event loop for `ms` milliseconds, at least once round. Only for checking that nothing
// happens meanwhile: to see that something happened, wait for it with waitUntil or settle.
inline void pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  } while (timer.elapsed() < ms);
}

// Runs the event loop until everything posted to this thread before the call has been handled (a
// queued call, a zero-time single shot, a posted layout request); gives false if that took longer
// than `timeoutMs`.
inline bool settle(int timeoutMs = 5000) {
  auto handled = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [handled] { *handled = true; }, Qt::QueuedConnection);
  return waitUntil([handled] { return *handled; }, timeoutMs);
}

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
}
}  // namespace detail

// Runs a task to completion on the event loop and returns its result (or rethrows its error).
// Gives up after `timeoutMs` with std::runtime_error.
template <class T>
T run(QCoro::Task<T>&& task, int timeoutMs = 30000) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = detail::capture<T>(std::move(task), &value, &error, &done);
  if (!waitUntil([&] { return done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}
inline void run(QCoro::Task<>&& task, int timeoutMs = 30000) {
  std::exception_ptr error;
  bool done = false;
  auto runner = detail::captureVoid(std::move(task), &error, &done);
  if (!waitUntil([&] { return done; }, timeoutMs)) throw std::runtime_error("task did not finish in time");
  if (error) std::rethrow_exception(error);
}

}  // namespace kvtest
