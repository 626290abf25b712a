#pragma once

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QSizeF>
#include <optional>

namespace kv {

// The embedded-Linux window plugin: each operation goes to
// NativeWindowControlElinuxPlatform::instance(). UI thread only; errors reach the caller.
class NativeWindowControlElinux {
 public:
  static QCoro::Task<bool> isWindowMaximized();
  static QCoro::Task<bool> isWindowMinimized();
  static QCoro::Task<std::optional<QSizeF>> getWindowSize();
  static QCoro::Task<std::optional<QPointF>> getWindowPosition();
  static QCoro::Task<bool> setWindowSize(int width, int height);
  static QCoro::Task<bool> maximizeWindow();
  static QCoro::Task<bool> minimizeWindow();
  static QCoro::Task<bool> restoreWindow();
  static QCoro::Task<bool> setWindowTitle();
  static QCoro::Task<bool> startWindowDrag();
  // `direction` is a ResizeDirection code (top 1 ... bottomRight 8).
  static QCoro::Task<bool> startWindowResize(int direction, int minHeight, int minWidth);
};

}  // namespace kv
