#pragma once

#include <memory>
#include <optional>

#include "core/app_services/window_service.h"

namespace kv {

// The window service of the embedded-Linux build, over the native window plugin.
class WindowServiceElinux : public WindowServiceInterface {
 public:
  static std::shared_ptr<WindowServiceElinux> instance();

  QCoro::Task<> initialize() override;
  // The native size; without a reply the last known size, or 1280 x 720 when none is known.
  QCoro::Task<WindowSize> getCurrentSize() override;
  // Enlarges only the sides below 1280 x 720.
  QCoro::Task<> ensureMinimumSize() override;
  QCoro::Task<> startDragging() override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<> maximize() override;
  QCoro::Task<> unmaximize() override;
  QCoro::Task<> minimize() override;
  // Once only: a close request while closing is ignored.
  QCoro::Task<> close() override;

 private:
  std::optional<WindowSize> lastKnownSize_;
  bool closing_ = false;
};

}  // namespace kv
