#pragma once

#include "native_window_control_elinux/native_window_control_elinux_platform.h"

namespace kv {

// NativeWindowControlElinuxPlatform over the channel "native_window_control_elinux".
// Missing boolean replies are false; a size or position reply that is no map is none, and a
// missing number inside it is 0.0. Errors of the native side reach the caller.
class MethodChannelNativeWindowControlElinux : public NativeWindowControlElinuxPlatform {
 public:
  static constexpr const char* kChannelName = "native_window_control_elinux";
  static constexpr const char* kWindowTitle = "KoviraViewer";

  QCoro::Task<bool> isWindowMaximized() override;
  QCoro::Task<bool> isWindowMinimized() override;
  QCoro::Task<std::optional<QSizeF>> getWindowSize() override;
  QCoro::Task<std::optional<QPointF>> getWindowPosition() override;
  QCoro::Task<bool> setWindowSize(int width, int height) override;
  QCoro::Task<bool> maximizeWindow() override;
  QCoro::Task<bool> minimizeWindow() override;
  QCoro::Task<bool> restoreWindow() override;
  // Always sends the title "KoviraViewer".
  QCoro::Task<bool> setWindowTitle() override;
  QCoro::Task<bool> startWindowDrag() override;
  QCoro::Task<bool> startWindowResize(int direction, int minHeight, int minWidth) override;
};

}  // namespace kv
