/*
 * Drives the native embedded-Linux window through static plugin calls, with no controller to
 * attach. The only state is the last size read and the closing flag. Start-up, size reads and size
 * correction absorb plugin errors; maximise, restore and minimise pass them on. Closing runs the
 * clean-up and then exits the process itself if the clean-up comes back.
 */
#include "core/app_services/window_service_elinux.h"

#include <algorithm>
#include <exception>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "native_window_control_elinux/native_window_control_elinux.h"

namespace kv {

namespace {
const char* const kTag = "WindowServiceElinux";

QCoro::Task<> startDragQuietly() {
  try {
    co_await NativeWindowControlElinux::startWindowDrag();
  } catch (...) {
  }
}
}  // namespace

std::shared_ptr<WindowServiceElinux> WindowServiceElinux::instance() {
  static auto service = std::make_shared<WindowServiceElinux>();
  return service;
}

QCoro::Task<> WindowServiceElinux::initialize() {
  try {
    // Title and size share one try, so a failed title call also skips the size.
    co_await NativeWindowControlElinux::setWindowTitle();
    co_await NativeWindowControlElinux::setWindowSize(static_cast<int>(kWindowStartSize.width),
                                                      static_cast<int>(kWindowStartSize.height));
  } catch (...) {
    devLogError("Failed to initialize the native window", kTag, errorText(std::current_exception()));
  }
}

QCoro::Task<WindowSize> WindowServiceElinux::getCurrentSize() {
  std::optional<QSizeF> size;
  try {
    size = co_await NativeWindowControlElinux::getWindowSize();
  } catch (...) {
    size.reset();
  }
  if (size) {
    const WindowSize measured{size->width(), size->height()};
    // Only a successful read updates this, so a later failure answers with the last real size.
    lastKnownSize_ = measured;
    co_return measured;
  }
  co_return lastKnownSize_.value_or(kWindowMinimumSize);
}

QCoro::Task<> WindowServiceElinux::ensureMinimumSize() {
  try {
    WindowSize size = co_await getCurrentSize();
    if (size.width < kWindowMinimumSize.width || size.height < kWindowMinimumSize.height) {
      // Each side is raised on its own: 1000 x 900 becomes 1280 x 900. Without any reading so far
      // getCurrentSize() gives 1280 x 720, so no resize follows.
      const int width = static_cast<int>(std::max(size.width, kWindowMinimumSize.width));
      const int height = static_cast<int>(std::max(size.height, kWindowMinimumSize.height));
      co_await NativeWindowControlElinux::setWindowSize(width, height);
    }
  } catch (...) {
  }
}

QCoro::Task<> WindowServiceElinux::startDragging() {
  // The drag runs detached: the caller does not wait for it, and its errors end in
  // startDragQuietly() because nobody awaits them.
  spawn(startDragQuietly());
  co_return;
}

QCoro::Task<bool> WindowServiceElinux::isMaximized() {
  co_return co_await NativeWindowControlElinux::isWindowMaximized();
}

QCoro::Task<> WindowServiceElinux::maximize() { co_await NativeWindowControlElinux::maximizeWindow(); }

QCoro::Task<> WindowServiceElinux::unmaximize() { co_await NativeWindowControlElinux::restoreWindow(); }

QCoro::Task<> WindowServiceElinux::minimize() { co_await NativeWindowControlElinux::minimizeWindow(); }

QCoro::Task<> WindowServiceElinux::close() {
  if (closing_) co_return;
  closing_ = true;
  // The process ends within the exit limit, also when the clean-up or the exit hangs.
  TerminationSignalHandler::boundExit();
  try {
    co_await AppCleanupService::cleanupAndExit();
  } catch (...) {
  }
  AppCleanupService::instance().exitProcess(0);
}

}  // namespace kv
