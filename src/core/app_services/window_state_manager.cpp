/*
 * Caches whether the window is maximised and notifies listeners about that state and the toggle
 * guard. Desktop window events lead to refresh(), the buttons to toggleMaximize(); both ask the
 * window service rather than trust the cache.
 */
#include "core/app_services/window_state_manager.h"

#include "core/app_services/window_service.h"

namespace kv {

WindowStateManager& WindowStateManager::instance() {
  static WindowStateManager manager;
  return manager;
}

WindowStateManager::WindowStateManager(std::shared_ptr<WindowServiceInterface> service)
    : service_(std::move(service)) {}

std::shared_ptr<WindowServiceInterface> WindowStateManager::service() const {
  return service_ ? service_ : WindowServiceFactory::instance();
}

QCoro::Task<> WindowStateManager::initialize() {
  auto window = service();
  try {
    maximized_ = co_await window->isMaximized();
  } catch (...) {
    maximized_ = false;
  }
  notifyListeners();
}

QCoro::Task<> WindowStateManager::toggleMaximize() {
  if (toggling_) co_return;
  toggling_ = true;
  notifyListeners();
  auto window = service();
  try {
    // The real state picks the direction, since the window may have changed without the cache. If
    // a call throws, the guard below is still cleared.
    const bool maximized = co_await window->isMaximized();
    if (maximized) {
      co_await window->unmaximize();
    } else {
      co_await window->maximize();
    }
    maximized_ = co_await window->isMaximized();
  } catch (...) {
  }
  toggling_ = false;
  notifyListeners();
}

QCoro::Task<> WindowStateManager::refresh() {
  auto window = service();
  try {
    const bool maximized = co_await window->isMaximized();
    // An unknown state differs from both true and false, so the first successful refresh notifies.
    if (maximized_ != maximized) {
      maximized_ = maximized;
      notifyListeners();
    }
  } catch (...) {
  }
}

int WindowStateManager::addListener(Listener listener) {
  const int id = ++nextId_;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void WindowStateManager::removeListener(int id) { listeners_.erase(id); }

void WindowStateManager::notifyListeners() {
  // The copy lets a listener add or remove listeners while the loop runs.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) {
    try {
      if (listener) listener();
    } catch (...) {
    }
  }
}

}  // namespace kv
