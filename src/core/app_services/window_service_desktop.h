#pragma once

#include <memory>

#include "core/app_services/desktop_window_controller.h"
#include "core/app_services/window_service.h"
#include "core/platform/async.h"

namespace kv {

// The window service of the desktop build, over the frameless main window's controller.
class WindowServiceDesktop : public WindowServiceInterface,
                             public DesktopWindowListener,
                             public std::enable_shared_from_this<WindowServiceDesktop> {
 public:
  static constexpr int kPauseBeforeExitMs = 50;

  static std::shared_ptr<WindowServiceDesktop> instance();

  WindowServiceDesktop() = default;
  explicit WindowServiceDesktop(std::shared_ptr<DesktopWindowController> controller);
  ~WindowServiceDesktop() override;

  // Hands the service its window; a preparation started by initialize() waits for it.
  void attachController(std::shared_ptr<DesktopWindowController> controller);
  const std::shared_ptr<DesktopWindowController>& controller() const { return controller_; }

  QCoro::Task<> initialize() override;
  QCoro::Task<WindowSize> getCurrentSize() override;
  QCoro::Task<> ensureMinimumSize() override;
  QCoro::Task<> startDragging() override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<> maximize() override;
  QCoro::Task<> unmaximize() override;
  QCoro::Task<> minimize() override;
  // Once only: a close request while closing is ignored.
  QCoro::Task<> close() override;
  bool closing() const { return closing_; }

  void onWindowMaximize() override;
  void onWindowUnmaximize() override;
  void onWindowClose() override;

 private:
  QCoro::Task<> prepareWindow();
  DesktopWindowController& requireController();

  std::shared_ptr<DesktopWindowController> controller_;
  Completer<bool> attached_;
  bool listening_ = false;
  bool closing_ = false;
};

}  // namespace kv
