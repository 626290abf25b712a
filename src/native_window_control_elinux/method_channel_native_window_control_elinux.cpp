/*
 * Sends window requests over the method channel and converts the JSON replies to C++ values.
 * Yes-or-no operations go through invokeBool and boolOf, while size and position call the channel
 * directly and read their fields with numberOf. The process-wide platform pointer also lives here:
 * instance() and setInstance() share it under one mutex, and it starts out as the channel
 * implementation.
 */
#include "native_window_control_elinux/method_channel_native_window_control_elinux.h"

#include <mutex>

#include "core/platform/channel/method_channel.h"
#include "core/platform/text_forms.h"

namespace kv {

namespace {
// Created on first use, so it is ready even when called during static initialization. Hold it
// while touching windowPlatformInstance(), which returns a bare reference.
std::mutex& windowPlatformMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<NativeWindowControlElinuxPlatform>& windowPlatformInstance() {
  // Allocated and never deleted, so the pointer stays usable by code that runs during static
  // destruction at exit.
  static auto* instance = new std::shared_ptr<NativeWindowControlElinuxPlatform>(
      std::make_shared<MethodChannelNativeWindowControlElinux>());
  return *instance;
}

// A boolean reply; a missing one is false.
bool boolOf(const json& reply, const char* method) {
  // Null is the one non-boolean accepted: a reply of 1 or "true" throws and isn't read as true.
  if (reply.is_null()) return false;
  if (!reply.is_boolean()) throw Exception(std::string("Unexpected reply to ") + method + ": " + reply.dump());
  return reply.get<bool>();
}

// A number inside a reply map; missing or null is 0.0.
double numberOf(const json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return 0.0;
  // Integers and floating-point numbers both pass, so 1280 and 1280.0 give the same result, while
  // the text "1280" throws.
  if (!it->is_number()) throw Exception(std::string("Unexpected value of ") + key + ": " + it->dump());
  return it->get<double>();
}

// The default arguments become JSON null. `method` is kept as a bare pointer across the suspension
// and read again afterwards, so it must outlive the task; the string literals passed here do.
QCoro::Task<bool> invokeBool(const char* method, json arguments = nullptr) {
  const MethodChannel channel(MethodChannelNativeWindowControlElinux::kChannelName);
  json reply = co_await channel.invokeMethod(method, std::move(arguments));
  co_return boolOf(reply, method);
}
}  // namespace

// The copy is made under the lock, so a caller keeps its platform alive even if setInstance()
// replaces it right afterwards.
std::shared_ptr<NativeWindowControlElinuxPlatform> NativeWindowControlElinuxPlatform::instance() {
  std::lock_guard lock(windowPlatformMutex());
  return windowPlatformInstance();
}

void NativeWindowControlElinuxPlatform::setInstance(std::shared_ptr<NativeWindowControlElinuxPlatform> platform) {
  std::lock_guard lock(windowPlatformMutex());
  // Null brings back a fresh channel implementation. The old platform may be destroyed by this
  // assignment with the lock held, so its destructor must not call instance() or setInstance():
  // the mutex isn't recursive.
  windowPlatformInstance() =
      platform ? std::move(platform) : std::make_shared<MethodChannelNativeWindowControlElinux>();
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::isWindowMaximized() {
  co_return co_await invokeBool("isWindowMaximized");
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::isWindowMinimized() {
  co_return co_await invokeBool("isWindowMinimized");
}

QCoro::Task<std::optional<QSizeF>> MethodChannelNativeWindowControlElinux::getWindowSize() {
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("getWindowSize");
  // No map means no size, but a map with gaps still gives one: {"width": 1280} becomes 1280 x 0.
  if (!reply.is_object()) co_return std::nullopt;
  co_return QSizeF(numberOf(reply, "width"), numberOf(reply, "height"));
}

QCoro::Task<std::optional<QPointF>> MethodChannelNativeWindowControlElinux::getWindowPosition() {
  const MethodChannel channel(kChannelName);
  json reply = co_await channel.invokeMethod("getWindowPosition");
  // As with the size, {} yields the point (0, 0), which can't be told from a window really at the
  // origin.
  if (!reply.is_object()) co_return std::nullopt;
  co_return QPointF(numberOf(reply, "x"), numberOf(reply, "y"));
}

// The range isn't checked here; the in-process handler answers false for a width or height of 0 or
// less.
QCoro::Task<bool> MethodChannelNativeWindowControlElinux::setWindowSize(int width, int height) {
  json arguments = json::object();
  arguments["width"] = width;
  arguments["height"] = height;
  co_return co_await invokeBool("setWindowSize", std::move(arguments));
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::maximizeWindow() {
  co_return co_await invokeBool("maximizeWindow");
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::minimizeWindow() {
  co_return co_await invokeBool("minimizeWindow");
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::restoreWindow() {
  co_return co_await invokeBool("restoreWindow");
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::setWindowTitle() {
  json arguments = json::object();
  arguments["title"] = kWindowTitle;
  co_return co_await invokeBool("setWindowTitle", std::move(arguments));
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::startWindowDrag() {
  co_return co_await invokeBool("startWindowDrag");
}

QCoro::Task<bool> MethodChannelNativeWindowControlElinux::startWindowResize(int direction, int minHeight,
                                                                            int minWidth) {
  json arguments = json::object();
  // The parameters put minHeight before minWidth and both are int, so swapped arguments would
  // compile; from here on the keys keep them apart.
  arguments["direction"] = direction;
  arguments["minWidth"] = minWidth;
  arguments["minHeight"] = minHeight;
  co_return co_await invokeBool("startWindowResize", std::move(arguments));
}

}  // namespace kv
