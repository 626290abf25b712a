/*
 * Gives the program one window service and forwards window calls to it. A single process-wide slot
 * holds the service: the first lookup fills it by build kind, and setInstance() replaces or
 * empties it. Each forwarding call looks the service up anew, so a replacement counts from the
 * next call on. Errors thrown by the service pass through to whoever awaits the forwarded call.
 */
#include "core/app_services/window_service.h"

#include "core/app_services/window_service_desktop.h"
#include "core/app_services/window_service_elinux.h"
#include "core/utils/platform_utils.h"

namespace kv {

namespace {
std::shared_ptr<WindowServiceInterface>& installedWindowService() {
  static std::shared_ptr<WindowServiceInterface> service;
  return service;
}
}  // namespace

QCoro::Task<bool> WindowServiceInterface::shouldSwitchToWideLayout() {
  WindowSize size = co_await getCurrentSize();
  co_return isTooSmallForNormalLayout(size);
}

std::shared_ptr<WindowServiceInterface> WindowServiceFactory::instance() {
  auto& service = installedWindowService();
  // After setInstance(nullptr) this stores the platform's static service again, with the state it
  // already had, for example a close in progress.
  if (!service) service = createWindowService();
  return service;
}

void WindowServiceFactory::setInstance(std::shared_ptr<WindowServiceInterface> service) {
  installedWindowService() = std::move(service);
}

std::shared_ptr<WindowServiceInterface> WindowServiceFactory::createWindowService() {
  if (PlatformUtils::isElinuxBuild()) return WindowServiceElinux::instance();
  return WindowServiceDesktop::instance();
}

QCoro::Task<> WindowService::initialize() {
  // The local shared_ptr keeps the service alive until the awaited call ends, even when
  // setInstance() replaces it meanwhile; the calls below do the same.
  auto service = WindowServiceFactory::instance();
  co_await service->initialize();
}
QCoro::Task<bool> WindowService::shouldSwitchToWideLayout() {
  auto service = WindowServiceFactory::instance();
  co_return co_await service->shouldSwitchToWideLayout();
}
QCoro::Task<WindowSize> WindowService::getCurrentSize() {
  auto service = WindowServiceFactory::instance();
  co_return co_await service->getCurrentSize();
}
QCoro::Task<> WindowService::ensureMinimumSize() {
  auto service = WindowServiceFactory::instance();
  co_await service->ensureMinimumSize();
}
QCoro::Task<> WindowService::startDragging() {
  auto service = WindowServiceFactory::instance();
  co_await service->startDragging();
}
QCoro::Task<bool> WindowService::isMaximized() {
  auto service = WindowServiceFactory::instance();
  co_return co_await service->isMaximized();
}
QCoro::Task<> WindowService::maximize() {
  auto service = WindowServiceFactory::instance();
  co_await service->maximize();
}
QCoro::Task<> WindowService::unmaximize() {
  auto service = WindowServiceFactory::instance();
  co_await service->unmaximize();
}
QCoro::Task<> WindowService::minimize() {
  auto service = WindowServiceFactory::instance();
  co_await service->minimize();
}
QCoro::Task<> WindowService::close() {
  auto service = WindowServiceFactory::instance();
  co_await service->close();
}

}  // namespace kv
