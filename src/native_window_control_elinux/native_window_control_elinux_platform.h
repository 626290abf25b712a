/*
 * Sets the contract for asynchronous window queries and commands, with one shared implementation
 * reached through static accessors. Results come back through awaited tasks. Size and position are
 * optional, so a missing value stays distinct from a zero one.
 */
#pragma once

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QSizeF>
#include <memory>
#include <optional>

namespace kv {

// The window operations of the embedded-Linux window plugin.
class NativeWindowControlElinuxPlatform {
 public:
  virtual ~NativeWindowControlElinuxPlatform() = default;

  virtual QCoro::Task<bool> isWindowMaximized() = 0;
  virtual QCoro::Task<bool> isWindowMinimized() = 0;
  virtual QCoro::Task<std::optional<QSizeF>> getWindowSize() = 0;
  virtual QCoro::Task<std::optional<QPointF>> getWindowPosition() = 0;
  virtual QCoro::Task<bool> setWindowSize(int width, int height) = 0;
  virtual QCoro::Task<bool> maximizeWindow() = 0;
  virtual QCoro::Task<bool> minimizeWindow() = 0;
  virtual QCoro::Task<bool> restoreWindow() = 0;
  virtual QCoro::Task<bool> setWindowTitle() = 0;
  virtual QCoro::Task<bool> startWindowDrag() = 0;
  // The minimum height comes before the minimum width; both are plain ints, so swapped arguments
  // would compile unnoticed.
  virtual QCoro::Task<bool> startWindowResize(int direction, int minHeight, int minWidth) = 0;

  // The process-wide implementation (MethodChannelNativeWindowControlElinux unless replaced).
  static std::shared_ptr<NativeWindowControlElinuxPlatform> instance();
  // Callers that already hold the pointer from instance() keep the earlier implementation alive.
  static void setInstance(std::shared_ptr<NativeWindowControlElinuxPlatform> platform);
};

}  // namespace kv
