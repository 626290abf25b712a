#pragma once

// Embedded Linux: mirrors the native window's size, position and maximised and minimised state by
// polling the window plugin every 16 ms, and starts native drags and resizes.

#include <qcoro/qcorotask.h>
#include <QPointF>
#include <QTimer>
#include <memory>
#include <optional>

#include "core/app_services/window_service.h"
#include "core/platform/state/notifier.h"

namespace kv {

// The edge or corner of a resize, with the code the plugin's "startWindowResize" receives.
enum class ResizeDirection {
  top = 1,
  bottom = 2,
  left = 3,
  right = 4,
  topLeft = 5,
  topRight = 6,
  bottomLeft = 7,
  bottomRight = 8
};
inline int resizeDirectionCode(ResizeDirection direction) { return static_cast<int>(direction); }

class WindowManager : public NotifierBase {
  Q_OBJECT
 public:
  static constexpr int kPollPeriodMs = 16;
  static constexpr int kMinimumWidth = 1280;
  static constexpr int kMinimumHeight = 720;

  // The one instance of the process, created on first use.
  static std::shared_ptr<WindowManager> instance();

  // `startPolling` false: no synchronisation runs until start() (tests).
  explicit WindowManager(bool startPolling = true, QObject* parent = nullptr);
  ~WindowManager() override;

  bool isMaximized() const { return maximized_; }
  bool isMinimized() const { return minimized_; }
  // 0 x 0 until the first reply; without any reply the last known size, or 1280 x 720.
  WindowSize windowSize() const { return size_; }
  QPointF windowPosition() const { return position_; }

  // The full synchronisation, then the 16 ms poll.
  void start();
  QCoro::Task<bool> startNativeWindowDrag();
  QCoro::Task<bool> startNativeWindowResize(int directionCode, int minHeight = kMinimumHeight,
                                            int minWidth = kMinimumWidth);
  void dispose();

  // One poll tick: size, then state. A tick is skipped while the previous one is still waiting.
  QCoro::Task<> pollOnce();
  QCoro::Task<> syncNativeWindowState();
  bool polling() const { return timer_.isActive(); }

 private:
  QCoro::Task<> syncWindowSize();
  QCoro::Task<> syncWindowPosition();
  QCoro::Task<> syncWindowState();
  void startTimer();
  void notifyAfterFrame();
  void notifyNow();

  bool maximized_ = false;
  bool minimized_ = false;
  WindowSize size_{0, 0};
  std::optional<WindowSize> lastKnownSize_;
  QPointF position_{0, 0};
  QTimer timer_;
  bool tickRunning_ = false;
  bool sizeMissing_ = false;
  bool notifyPending_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv
