#pragma once

// The window operations of the current platform (desktop or embedded Linux), behind one interface.

#include <qcoro/qcorotask.h>
#include <memory>

namespace kv {

struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize kWindowStartSize{1200, 800};
inline constexpr WindowSize kWindowMinimumSize{1280, 720};
// Assumed on the desktop when the size cannot be read.
inline constexpr WindowSize kWindowFallbackSize{1200, 800};
inline constexpr double kWideLayoutMinWidth = 1600;
inline constexpr double kWideLayoutMinHeight = 900;
inline constexpr const char* kWindowTitle = "KoviraViewer";

// True when the window is too small for two section columns.
inline bool isTooSmallForNormalLayout(const WindowSize& size) {
  return size.width < kWideLayoutMinWidth || size.height < kWideLayoutMinHeight;
}

class WindowServiceInterface {
 public:
  virtual ~WindowServiceInterface() = default;
  // Prepares and shows the window.
  virtual QCoro::Task<> initialize() = 0;
  virtual QCoro::Task<bool> shouldSwitchToWideLayout();
  // Never fails: a size that cannot be read gives the platform's fallback.
  virtual QCoro::Task<WindowSize> getCurrentSize() = 0;
  // Re-applies the minimum size; never fails.
  virtual QCoro::Task<> ensureMinimumSize() = 0;
  // These report errors to the caller.
  virtual QCoro::Task<> startDragging() = 0;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<> maximize() = 0;
  virtual QCoro::Task<> unmaximize() = 0;
  virtual QCoro::Task<> minimize() = 0;
  // Runs the exit clean-up and ends the process with exit code 0.
  virtual QCoro::Task<> close() = 0;
};

// The process-wide window service, chosen on first use.
class WindowServiceFactory {
 public:
  static std::shared_ptr<WindowServiceInterface> instance();
  // Installs the service to use (start-up with its window, or tests); null chooses again.
  static void setInstance(std::shared_ptr<WindowServiceInterface> service);
  // The embedded-Linux service in the embedded-Linux build, else the desktop service.
  static std::shared_ptr<WindowServiceInterface> createWindowService();
};

// Static operations forwarded to WindowServiceFactory::instance().
class WindowService {
 public:
  static QCoro::Task<> initialize();
  static QCoro::Task<bool> shouldSwitchToWideLayout();
  static QCoro::Task<WindowSize> getCurrentSize();
  static QCoro::Task<> ensureMinimumSize();
  static QCoro::Task<> startDragging();
  static QCoro::Task<bool> isMaximized();
  static QCoro::Task<> maximize();
  static QCoro::Task<> unmaximize();
  static QCoro::Task<> minimize();
  static QCoro::Task<> close();
};

}  // namespace kv
