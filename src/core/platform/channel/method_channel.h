#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/platform/channel/channel_handler.h"

namespace kv {

// Finds the handler of a channel: an installed one (tests, in-process channels) or the plugin
// library that serves it, loaded by file name on first use.
class ChannelRegistry {
 public:
  static ChannelRegistry& instance();

  void setHandler(const std::string& channel, std::shared_ptr<ChannelHandler> handler);
  void removeHandler(const std::string& channel);
  // Names the plugin library that serves a channel.
  void setPluginLibrary(const std::string& channel, const std::string& libraryFileName);
  std::shared_ptr<ChannelHandler> handler(const std::string& channel);

  using CallHandler = std::function<void(const std::string& method, const json& arguments)>;
  void setCallHandler(const std::string& channel, CallHandler handler);
  void dispatchIncoming(const std::string& channel, const std::string& method, const json& arguments);

 private:
  ChannelRegistry();
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ChannelHandler>> handlers_;
  std::map<std::string, std::string> libraries_;
  std::map<std::string, CallHandler> callHandlers_;
};

// A named channel to a native plugin.
class MethodChannel {
 public:
  explicit MethodChannel(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // The reply as it came: value (null when missing), error or not-implemented.
  QCoro::Task<MethodReply> invoke(const std::string& method, json arguments = nullptr) const;
  // The reply's value; raises PlatformException or MissingPluginException otherwise.
  QCoro::Task<json> invokeMethod(const std::string& method, json arguments = nullptr) const;

  // Receives calls from the native side (for example progress updates), on the UI thread.
  void setMethodCallHandler(ChannelRegistry::CallHandler handler) const;

 private:
  std::string name_;
};

}  // namespace kv
