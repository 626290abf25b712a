/*
 * Routes named method calls to the handler that serves a channel, and calls from the native side
 * back to the application. MethodChannel holds just a name and asks the one ChannelRegistry for
 * the handler on each call, so a replaced handler takes effect at the next invoke(). The registry
 * opens a plugin on first use, and its mutex guards the three maps but is released before plugins
 * are opened or application callbacks run.
 */
#include "core/platform/channel/method_channel.h"

#include "core/platform/async.h"
#include "core/platform/channel/plugin_channel_handler.h"

namespace kv {

// The base text is built before error_, so error is still intact when read and is moved from last.
// Code "E1" with no message and details {"a":1} gives PlatformException(E1, null, {"a":1}, null).
PlatformException::PlatformException(PlatformError error)
    : std::runtime_error("PlatformException(" + error.code + ", " + error.message.value_or("null") + ", " +
                         (error.details.is_null()     ? std::string("null")
                          : error.details.is_string() ? error.details.get<std::string>()
                                                      : error.details.dump()) +
                         ", null)"),
      error_(std::move(error)) {}

MissingPluginException::MissingPluginException(const std::string& method, const std::string& channel)
    : std::runtime_error("MissingPluginException(No implementation found for method " + method + " on channel " +
                         channel + ")") {}

ChannelRegistry& ChannelRegistry::instance() {
  static ChannelRegistry* registry = new ChannelRegistry();
  return *registry;
}

ChannelRegistry::ChannelRegistry() {
  libraries_ = {
      {"kovirasdk", "libkovirasdk_plugin.so"},
      {"video_output", "libvideo_output_plugin.so"},
      {"video_record", "libvideo_record_plugin.so"},
      {"image_capture", "libimage_capture_plugin.so"},
  };
}

void ChannelRegistry::setHandler(const std::string& channel, std::shared_ptr<ChannelHandler> handler) {
  std::lock_guard lock(mutex_);
  // The sink captures the registry by plain pointer, which holds because the registry is never
  // deleted. The handler must not be null.
  handler->setIncomingSink([this, channel](const std::string& method, const json& arguments) {
    dispatchIncoming(channel, method, arguments);
  });
  handlers_[channel] = std::move(handler);
}

void ChannelRegistry::removeHandler(const std::string& channel) {
  std::lock_guard lock(mutex_);
  handlers_.erase(channel);
}

void ChannelRegistry::setPluginLibrary(const std::string& channel, const std::string& libraryFileName) {
  std::lock_guard lock(mutex_);
  libraries_[channel] = libraryFileName;
}

std::shared_ptr<ChannelHandler> ChannelRegistry::handler(const std::string& channel) {
  std::unique_lock lock(mutex_);
  if (auto it = handlers_.find(channel); it != handlers_.end()) return it->second;
  auto library = libraries_.find(channel);
  if (library == libraries_.end()) return nullptr;
  std::string fileName = library->second;
  // Unlocked before opening because setHandler() below takes the same non-recursive mutex. A
  // failed open is not remembered, so the next call tries again.
  lock.unlock();
  auto plugin = PluginChannelHandler::open(channel, fileName);
  if (!plugin) return nullptr;
  setHandler(channel, plugin);
  return plugin;
}

void ChannelRegistry::setCallHandler(const std::string& channel, CallHandler handler) {
  std::lock_guard lock(mutex_);
  callHandlers_[channel] = std::move(handler);
}

void ChannelRegistry::dispatchIncoming(const std::string& channel, const std::string& method, const json& arguments) {
  // The callback is copied out and run without the lock, so it may itself call setCallHandler() or
  // another registry method without deadlocking.
  CallHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = callHandlers_.find(channel); it != callHandlers_.end()) handler = it->second;
  }
  if (handler) handler(method, arguments);
}

QCoro::Task<MethodReply> MethodChannel::invoke(const std::string& method, json arguments) const {
  Completer<MethodReply> done;
  {
    // The wait does not keep the handler: one that is replaced or removed can go.
    auto handler = ChannelRegistry::instance().handler(name_);
    if (!handler) co_return MethodReply::ofNotImplemented();
    handler->handle(method, arguments, [done](MethodReply reply) mutable { done.complete(std::move(reply)); });
  }
  co_return co_await done;
}

QCoro::Task<json> MethodChannel::invokeMethod(const std::string& method, json arguments) const {
  MethodReply reply = co_await invoke(method, std::move(arguments));
  switch (reply.kind) {
    case MethodReply::Kind::value:
      co_return std::move(reply.value);
    case MethodReply::Kind::error:
      throw PlatformException(reply.error);
    case MethodReply::Kind::notImplemented:
      // Also reached when invoke() found no handler at all, so a missing plugin and an unknown
      // method raise the same exception.
      break;
  }
  throw MissingPluginException(method, name_);
}

void MethodChannel::setMethodCallHandler(ChannelRegistry::CallHandler handler) const {
  ChannelRegistry::instance().setCallHandler(name_, std::move(handler));
}

}  // namespace kv
