/*
 * Offers the window operations as static coroutines that hold no state of their own. A call
 * fetches the current platform, awaits the operation of the same name on it and hands back its
 * result unchanged, so exceptions pass through too.
 */
#include "native_window_control_elinux/native_window_control_elinux.h"

#include "native_window_control_elinux/native_window_control_elinux_platform.h"

namespace kv {

namespace {
// Looked up anew for each call, so a platform set through setInstance() serves the next call
// without any reset here.
std::shared_ptr<NativeWindowControlElinuxPlatform> windowPlatform() {
  return NativeWindowControlElinuxPlatform::instance();
}
}  // namespace

QCoro::Task<bool> NativeWindowControlElinux::isWindowMaximized() {
  // The shared_ptr lives in the coroutine frame and keeps the platform alive until the awaited
  // call finishes, even if setInstance() replaces it meanwhile.
  auto p = windowPlatform();
  co_return co_await p->isWindowMaximized();
}
QCoro::Task<bool> NativeWindowControlElinux::isWindowMinimized() {
  auto p = windowPlatform();
  co_return co_await p->isWindowMinimized();
}
QCoro::Task<std::optional<QSizeF>> NativeWindowControlElinux::getWindowSize() {
  auto p = windowPlatform();
  // An empty optional is passed on as it is, so callers have to handle a missing size.
  co_return co_await p->getWindowSize();
}
QCoro::Task<std::optional<QPointF>> NativeWindowControlElinux::getWindowPosition() {
  auto p = windowPlatform();
  co_return co_await p->getWindowPosition();
}
QCoro::Task<bool> NativeWindowControlElinux::setWindowSize(int width, int height) {
  auto p = windowPlatform();
  co_return co_await p->setWindowSize(width, height);
}
QCoro::Task<bool> NativeWindowControlElinux::maximizeWindow() {
  auto p = windowPlatform();
  co_return co_await p->maximizeWindow();
}
QCoro::Task<bool> NativeWindowControlElinux::minimizeWindow() {
  auto p = windowPlatform();
  co_return co_await p->minimizeWindow();
}
QCoro::Task<bool> NativeWindowControlElinux::restoreWindow() {
  auto p = windowPlatform();
  co_return co_await p->restoreWindow();
}
QCoro::Task<bool> NativeWindowControlElinux::setWindowTitle() {
  auto p = windowPlatform();
  co_return co_await p->setWindowTitle();
}
QCoro::Task<bool> NativeWindowControlElinux::startWindowDrag() {
  auto p = windowPlatform();
  co_return co_await p->startWindowDrag();
}
QCoro::Task<bool> NativeWindowControlElinux::startWindowResize(int direction, int minHeight, int minWidth) {
  auto p = windowPlatform();
  // Height comes before width here as well; keep this order, because the compiler can't notice two
  // swapped ints.
  co_return co_await p->startWindowResize(direction, minHeight, minWidth);
}

}  // namespace kv
