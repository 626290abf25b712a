#pragma once

// The window's maximised state for the window buttons, with a guard against overlapping toggles.

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kv {

class WindowServiceInterface;

class WindowStateManager {
 public:
  using Listener = std::function<void()>;

  static WindowStateManager& instance();
  // Null service: the process-wide one (WindowServiceFactory::instance()).
  explicit WindowStateManager(std::shared_ptr<WindowServiceInterface> service = nullptr);

  // Unknown until initialize or refresh has run.
  std::optional<bool> isMaximized() const { return maximized_; }
  bool isToggling() const { return toggling_; }

  QCoro::Task<> initialize();
  // Ignored while a toggle runs; errors are caught.
  QCoro::Task<> toggleMaximize();
  QCoro::Task<> refresh();

  // Listeners run in the order they were added; returns the id for removeListener.
  int addListener(Listener listener);
  void removeListener(int id);

  // Tests: unknown state, no toggle running (listeners stay).
  void resetForTesting() {
    maximized_.reset();
    toggling_ = false;
  }

 private:
  std::shared_ptr<WindowServiceInterface> service() const;
  void notifyListeners();

  std::shared_ptr<WindowServiceInterface> service_;
  std::optional<bool> maximized_;
  bool toggling_ = false;
  std::map<int, Listener> listeners_;
  int nextId_ = 0;
};

}  // namespace kv
