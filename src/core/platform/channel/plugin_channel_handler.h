#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/platform/channel/channel_handler.h"
#include "kv_channel_abi.h"

namespace kv {

// Serves a channel from a plugin library through its C interface. Calls run one after another
// on the channel's own thread; replies and native-to-application calls are posted to the UI
// thread in the order the plugin made them.
class PluginChannelHandler : public ChannelHandler, public std::enable_shared_from_this<PluginChannelHandler> {
 public:
  static std::shared_ptr<PluginChannelHandler> open(const std::string& channel, const std::string& libraryFileName);
  ~PluginChannelHandler() override;

  void handle(const std::string& method, const json& arguments, Reply reply) override;

 private:
  struct HostContext;
  PluginChannelHandler(std::string channel, KvChannelCallFn call, KvChannelCloseFn close);
  static void onReply(void* host, int64_t callId, int kind, const char* payload);
  static void onInvoke(void* host, const char* method, const char* arguments);
  void post(std::function<void()> task);
  void run();

  std::string channel_;
  KvChannelCallFn call_;
  KvChannelCloseFn close_;
  std::unique_ptr<QObject> receiver_;  // lives on the UI thread; replies are queued to it
  std::unique_ptr<HostContext> host_;  // the plugin's host pointer, freed after close
  std::map<int64_t, Reply> pending_;   // UI thread only
  int64_t nextCallId_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kv
