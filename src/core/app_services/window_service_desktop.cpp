/*
 * Runs the desktop window from preparation to process exit through an attached controller.
 * initialize() only starts prepareWindow(), which waits for a controller if none is attached yet,
 * so window and service can arrive in either order. Without a controller, size queries and
 * minimum-size calls swallow the error, while drag, maximise and minimise calls throw. Maximise
 * events refresh the shared WindowStateManager, and a close event starts close(), which cleans up,
 * releases the window and ends the process.
 */
#include "core/app_services/window_service_desktop.h"

#include <exception>

#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/termination_signal_handler.h"
#include "core/app_services/window_state_manager.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
const char* const kTag = "WindowServiceDesktop";
}  // namespace

std::shared_ptr<WindowServiceDesktop> WindowServiceDesktop::instance() {
  static auto service = std::make_shared<WindowServiceDesktop>();
  return service;
}

WindowServiceDesktop::WindowServiceDesktop(std::shared_ptr<DesktopWindowController> controller) {
  attachController(std::move(controller));
}

WindowServiceDesktop::~WindowServiceDesktop() {
  // The controller is shared and may outlive the service, so it must not keep a pointer to it.
  if (controller_ && listening_) controller_->setListener(nullptr);
}

void WindowServiceDesktop::attachController(std::shared_ptr<DesktopWindowController> controller) {
  if (!controller) return;
  if (controller_ && listening_) controller_->setListener(nullptr);
  // Attaching does not listen by itself: the cleared flag makes initialize() or a waiting
  // prepareWindow() register the service with the new controller.
  listening_ = false;
  controller_ = std::move(controller);
  attached_.complete(true);
}

DesktopWindowController& WindowServiceDesktop::requireController() {
  if (!controller_) throw Exception("No window attached");
  return *controller_;
}

QCoro::Task<> WindowServiceDesktop::initialize() {
  if (controller_ && !listening_) {
    controller_->setListener(this);
    listening_ = true;
  }
  spawn(prepareWindow());
  co_return;
}

QCoro::Task<> WindowServiceDesktop::prepareWindow() {
  // weak_from_this() is empty unless a shared_ptr owns the service, and the preparation then stops
  // at the first check after a wait.
  std::weak_ptr<WindowServiceDesktop> weak = weak_from_this();
  if (!controller_) {
    // The copy lives in the coroutine frame, so the wait does not reach into a service destroyed
    // meanwhile.
    Completer<bool> attached = attached_;
    co_await attached;
    if (weak.expired()) co_return;
  }
  auto controller = controller_;
  try {
    if (!listening_) {
      controller->setListener(this);
      listening_ = true;
    }
    co_await controller->waitUntilReadyToShow();
    if (weak.expired()) co_return;
    controller->hideTitleBar();
    // Full screen, maximised and minimised states end first, so that the start size applies to a
    // normal window.
    if (controller->isFullScreen()) controller->leaveFullScreen();
    if (controller->isMaximized()) controller->unmaximize();
    if (controller->isMinimized()) controller->restore();
    controller->setSize(kWindowStartSize);
    controller->setMinimumSize(kWindowMinimumSize);
    controller->setTransparentBackground();
    controller->setTitle(kWindowTitle);
    controller->show();
    controller->setPreventClose(true);
  } catch (...) {
    devLogError("Failed to prepare the window", kTag, errorText(std::current_exception()));
  }
}

QCoro::Task<WindowSize> WindowServiceDesktop::getCurrentSize() {
  try {
    co_return requireController().size();
  } catch (...) {
    co_return kWindowFallbackSize;
  }
}

QCoro::Task<> WindowServiceDesktop::ensureMinimumSize() {
  try {
    requireController().setMinimumSize(kWindowMinimumSize);
  } catch (...) {
  }
  co_return;
}

QCoro::Task<> WindowServiceDesktop::startDragging() {
  requireController().startDragging();
  co_return;
}

QCoro::Task<bool> WindowServiceDesktop::isMaximized() { co_return requireController().isMaximized(); }

QCoro::Task<> WindowServiceDesktop::maximize() {
  requireController().maximize();
  co_return;
}

QCoro::Task<> WindowServiceDesktop::unmaximize() {
  requireController().unmaximize();
  co_return;
}

QCoro::Task<> WindowServiceDesktop::minimize() {
  requireController().minimize();
  co_return;
}

QCoro::Task<> WindowServiceDesktop::close() {
  if (closing_) co_return;
  closing_ = true;
  // The process ends within the exit limit, also when the clean-up or the exit hangs.
  TerminationSignalHandler::boundExit();
  auto controller = controller_;
  try {
    co_await AppCleanupService::cleanupAndExit();
  } catch (...) {
  }
  // Reached when the clean-up returned or threw. Each step has its own try, so that one failure
  // does not keep the process from exiting.
  if (controller) {
    try {
      controller->setListener(nullptr);
    } catch (...) {
    }
    listening_ = false;
    try {
      controller->setPreventClose(false);
    } catch (...) {
    }
    try {
      controller->close();
    } catch (...) {
    }
  }
  try {
    co_await delay(kPauseBeforeExitMs);
  } catch (...) {
  }
  AppCleanupService::instance().exitProcess(0);
}

void WindowServiceDesktop::onWindowMaximize() { spawn(WindowStateManager::instance().refresh()); }

void WindowServiceDesktop::onWindowUnmaximize() { spawn(WindowStateManager::instance().refresh()); }

void WindowServiceDesktop::onWindowClose() { spawn(close()); }

}  // namespace kv
