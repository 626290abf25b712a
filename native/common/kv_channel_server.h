#pragma once

// Plugin-side helper for the channel C interface: a plugin registers one handler per method
// and exports the three entry points with KV_EXPORT_CHANNEL_SERVER(server-getter).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "kv_channel_abi.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace kvnative {

using json = nlohmann::ordered_json;

// Answers one call exactly once; copies share the answered flag.
class Reply {
 public:
  Reply(std::function<void(int, const std::string&)> send);
  void value(const json& value) const;
  void error(const std::string& code, const std::string& message, const json& details = nullptr) const;
  void notImplemented() const;
  bool answered() const;

 private:
  struct State {
    std::mutex mutex;
    bool answered = false;
    std::function<void(int, const std::string&)> send;
  };
  void answer(int kind, const std::string& payload) const;
  std::shared_ptr<State> state_;
};

// Servers live for the whole process (replies may capture them).
class ChannelServer {
 public:
  using Handler = std::function<void(const json& arguments, const Reply& reply)>;

  explicit ChannelServer(std::string channel) : channel_(std::move(channel)) {}
  const std::string& channel() const { return channel_; }
  void on(const std::string& method, Handler handler);

  // Optional hook run before every call; returning true means it answered the call itself.
  using Interceptor = std::function<bool(const std::string& method, const json& arguments, const Reply& reply)>;
  void setInterceptor(Interceptor interceptor);

  // Calls the application (for example progress updates). Thread-safe.
  void invokeApplication(const std::string& method, const json& arguments);

  // The C entry points route here.
  int open(void* host, KvReplyFn reply, KvInvokeFn invoke);
  void call(int64_t callId, const std::string& method, const std::string& argumentsJson);
  void close();

 private:
  void replyToHost(void* host, int64_t callId, int kind, const std::string& payload);

  std::string channel_;
  std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  Interceptor interceptor_;
  void* host_ = nullptr;
  KvReplyFn reply_ = nullptr;
  KvInvokeFn invoke_ = nullptr;
};

// Routes the C entry points to the servers of a library by channel name.
ChannelServer* findServer(const char* channel);
void addServer(ChannelServer* server);

}  // namespace kvnative

// Exports kv_channel_open, kv_channel_call and kv_channel_close for the servers added with addServer.
#define KV_EXPORT_CHANNEL_ENTRY_POINTS()                                                                            \
  KV_EXPORT int kv_channel_open(const char* channel, void* host, KvReplyFn reply, KvInvokeFn invoke) {              \
    auto* server = kvnative::findServer(channel);                                                                   \
    return server ? server->open(host, reply, invoke) : -1;                                                         \
  }                                                                                                                 \
  KV_EXPORT void kv_channel_call(const char* channel, int64_t id, const char* method, const char* args) {           \
    if (auto* server = kvnative::findServer(channel)) server->call(id, method ? method : "", args ? args : "null"); \
  }                                                                                                                 \
  KV_EXPORT void kv_channel_close(const char* channel) {                                                            \
    if (auto* server = kvnative::findServer(channel)) server->close();                                              \
  }
