#pragma once

// What the desktop window service needs of the window it drives. The view layer implements it
// over the frameless main window; tests use a fake. Operations may raise.

#include <qcoro/qcorotask.h>
#include <string>

#include "core/app_services/window_service.h"

namespace kv {

class DesktopWindowListener {
 public:
  virtual ~DesktopWindowListener() = default;
  virtual void onWindowMaximize() = 0;
  virtual void onWindowUnmaximize() = 0;
  // A close request of the platform while close prevention is on.
  virtual void onWindowClose() = 0;
};

class DesktopWindowController {
 public:
  virtual ~DesktopWindowController() = default;

  virtual QCoro::Task<> waitUntilReadyToShow() = 0;
  // Hides the platform's title bar.
  virtual void hideTitleBar() = 0;
  virtual bool isFullScreen() = 0;
  virtual void leaveFullScreen() = 0;
  virtual bool isMaximized() = 0;
  virtual bool isMinimized() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void restore() = 0;
  virtual void minimize() = 0;
  virtual void setSize(WindowSize size) = 0;
  virtual void setMinimumSize(WindowSize size) = 0;
  virtual void setTransparentBackground() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void show() = 0;
  virtual void setPreventClose(bool prevent) = 0;
  virtual WindowSize size() = 0;
  // Moves the window with the pointer until the button is released.
  virtual void startDragging() = 0;
  virtual void close() = 0;
  // One receiver of window events, or none.
  virtual void setListener(DesktopWindowListener* listener) = 0;
};

}  // namespace kv
