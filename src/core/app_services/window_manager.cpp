/*
 * Asks the native window plugin for its state through coroutines, compares each reply with the
 * cached fields and emits changed() when one differs. A full synchronisation reads size, position
 * and state; the timer's ticks read only size and state, so a later move alone is not noticed. The
 * object may be destroyed while a synchronising coroutine waits, so these hold a weak_ptr to
 * alive_ and test it after a wait before they touch a member.
 */
#include "core/app_services/window_manager.h"

#include <exception>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "native_window_control_elinux/native_window_control_elinux.h"

namespace kv {

namespace {
const char* const kTag = "WindowManager";
}  // namespace

// The first call also starts polling, through the constructor's default. The timer belongs to the
// thread that makes that call, which needs a running Qt event loop.
std::shared_ptr<WindowManager> WindowManager::instance() {
  static auto manager = std::make_shared<WindowManager>();
  return manager;
}

WindowManager::WindowManager(bool startPolling, QObject* parent) : NotifierBase(parent) {
  timer_.setInterval(kPollPeriodMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this]() { spawn(pollOnce()); });
  if (startPolling) start();
}

WindowManager::~WindowManager() {
  *alive_ = false;
  timer_.stop();
}

void WindowManager::start() {
  if (disposed_) return;
  spawn(syncNativeWindowState());
  startTimer();
}

void WindowManager::startTimer() {
  // Restarting an active QTimer would begin its interval again, so a second call leaves it alone.
  if (disposed_ || timer_.isActive()) return;
  timer_.start();
}

void WindowManager::dispose() {
  // Set before the timer stops: a synchronisation still waiting ends in startTimer, which then
  // refuses to start it again.
  disposed_ = true;
  timer_.stop();
  markDisposed();
}

void WindowManager::notifyNow() {
  if (disposed_ || !mounted()) return;
  Q_EMIT changed();
}

void WindowManager::notifyAfterFrame() {
  if (notifyPending_) return;
  notifyPending_ = true;
  std::weak_ptr<bool> alive = alive_;
  QTimer::singleShot(0, this, [this, alive]() {
    if (alive.expired()) return;
    // Cleared before the signal goes out, so that a size change made by a listener can queue
    // another notification.
    notifyPending_ = false;
    notifyNow();
  });
}

QCoro::Task<> WindowManager::syncNativeWindowState() {
  std::weak_ptr<bool> alive = alive_;
  timer_.stop();
  std::optional<std::string> error;
  try {
    co_await syncWindowSize();
    if (alive.expired()) co_return;
    co_await syncWindowPosition();
    if (alive.expired()) co_return;
    co_await syncWindowState();
    if (alive.expired()) co_return;
    // Sent even when no value differed, so listeners hear of each completed full synchronisation.
    notifyNow();
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (alive.expired()) co_return;
  if (error) devLogInfo("Failed to sync native window state: " + *error, kTag);
  startTimer();
}

QCoro::Task<> WindowManager::pollOnce() {
  // If a tick's replies take 40 ms, the timeouts at 16 and 32 ms return here and the one at 48 ms
  // asks again.
  if (tickRunning_ || disposed_) co_return;
  tickRunning_ = true;
  std::weak_ptr<bool> alive = alive_;
  co_await syncWindowSize();
  if (alive.expired()) co_return;
  co_await syncWindowState();
  if (alive.expired()) co_return;
  // Reached after a failed plugin call too, because both helpers swallow its exception; one that
  // escaped would leave the flag set and block later ticks.
  tickRunning_ = false;
}

QCoro::Task<> WindowManager::syncWindowSize() {
  std::weak_ptr<bool> alive = alive_;
  std::optional<QSizeF> reply;
  try {
    reply = co_await NativeWindowControlElinux::getWindowSize();
  } catch (...) {
    // A thrown error keeps the current size, whereas an empty reply goes through the fallback
    // below.
    co_return;
  }
  if (alive.expired()) co_return;
  if (!reply) {
    // Logged once per change to "no size", not on every tick.
    if (!sizeMissing_) devLogInfo("Failed to get native window size - returned null", kTag);
    sizeMissing_ = true;
    // With no size ever received, the first empty reply turns 0 x 0 into 1280 x 720 and notifies;
    // the next finds them equal and stays silent.
    const WindowSize fallback = lastKnownSize_.value_or(WindowSize{kMinimumWidth, kMinimumHeight});
    if (!(fallback == size_)) {
      size_ = fallback;
      notifyAfterFrame();
    }
    co_return;
  }
  sizeMissing_ = false;
  const WindowSize size{reply->width(), reply->height()};
  lastKnownSize_ = size;
  if (size.width != size_.width || size.height != size_.height) {
    size_ = size;
    notifyAfterFrame();
  }
}

QCoro::Task<> WindowManager::syncWindowPosition() {
  std::weak_ptr<bool> alive = alive_;
  try {
    std::optional<QPointF> position = co_await NativeWindowControlElinux::getWindowPosition();
    if (alive.expired()) co_return;
    if (position && *position != position_) {
      position_ = *position;
      notifyNow();
    }
  } catch (...) {
  }
}

QCoro::Task<> WindowManager::syncWindowState() {
  std::weak_ptr<bool> alive = alive_;
  try {
    const bool minimized = co_await NativeWindowControlElinux::isWindowMinimized();
    if (alive.expired()) co_return;
    const bool maximized = co_await NativeWindowControlElinux::isWindowMaximized();
    if (alive.expired()) co_return;
    // Both replies are in before either field changes, so going from maximised to minimised gives
    // one notification, with no mixed state between.
    if (minimized != minimized_ || maximized != maximized_) {
      minimized_ = minimized;
      maximized_ = maximized;
      notifyNow();
    }
  } catch (...) {
  }
}

QCoro::Task<bool> WindowManager::startNativeWindowDrag() {
  // Judged by the mirrored state, which can lag behind the window until the next poll.
  if (maximized_ || minimized_) co_return false;
  std::optional<std::string> error;
  bool started = false;
  try {
    started = co_await NativeWindowControlElinux::startWindowDrag();
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (error) {
    devLogInfo("Failed to start native window drag: " + *error, kTag);
    co_return false;
  }
  co_return started;
}

// The minimum height comes before the width, here and in the plugin's call; swapped arguments
// would still compile.
QCoro::Task<bool> WindowManager::startNativeWindowResize(int directionCode, int minHeight, int minWidth) {
  if (maximized_ || minimized_) co_return false;
  std::optional<std::string> error;
  bool started = false;
  try {
    started = co_await NativeWindowControlElinux::startWindowResize(directionCode, minHeight, minWidth);
  } catch (...) {
    error = errorText(std::current_exception());
  }
  if (error) {
    devLogInfo("Failed to start native window resize: " + *error, kTag);
    co_return false;
  }
  co_return started;
}

}  // namespace kv
