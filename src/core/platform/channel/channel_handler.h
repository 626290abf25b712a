#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/platform/channel/method_reply.h"

namespace kv {

// The other side of one method channel. All calls and callbacks happen on the UI thread.
class ChannelHandler {
 public:
  using Reply = std::function<void(MethodReply)>;
  using IncomingCall = std::function<void(const std::string& method, const json& arguments)>;

  virtual ~ChannelHandler() = default;
  // Handles one call; `reply` is called at most once, on the UI thread, now or later.
  virtual void handle(const std::string& method, const json& arguments, Reply reply) = 0;

  // Where calls from this side to the application go.
  void setIncomingSink(IncomingCall sink) { sink_ = std::move(sink); }

 protected:
  void sendToApplication(const std::string& method, const json& arguments) {
    if (sink_) sink_(method, arguments);
  }

 private:
  IncomingCall sink_;
};

}  // namespace kv
