/*
 * Carries method calls from a host to registered handlers and their answers back. A call picks its
 * handler by method name, decodes the arguments and passes both on with a Reply, which may be
 * answered later from another thread. The answer returns through replyToHost, which drops it if
 * the host has closed or changed. One mutex per server guards the handlers and the host's
 * callbacks.
 */
#include "kv_channel_server.h"

#include <vector>

#include "kv_bounded_json.h"

namespace kvnative {

Reply::Reply(std::function<void(int, const std::string&)> send) : state_(std::make_shared<State>()) {
  state_->send = std::move(send);
}

void Reply::answer(int kind, const std::string& payload) const {
  // The first answer wins and later ones are dropped. The function is copied out and run after
  // unlocking, so the host's callback can ask answered() without deadlock.
  std::function<void(int, const std::string&)> send;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return;
    state_->answered = true;
    send = state_->send;
  }
  if (send) send(kind, payload);
}

// dump() throws on text that is not UTF-8, before the call is marked answered, so call() can still
// report the error.
void Reply::value(const json& value) const { answer(KV_REPLY_VALUE, value.dump()); }

void Reply::error(const std::string& code, const std::string& message, const json& details) const {
  answer(KV_REPLY_ERROR, json{{"code", code}, {"message", message}, {"details", details}}.dump());
}

void Reply::notImplemented() const { answer(KV_REPLY_NOT_IMPLEMENTED, "null"); }

bool Reply::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

void ChannelServer::on(const std::string& method, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[method] = std::move(handler);
}

void ChannelServer::setInterceptor(Interceptor interceptor) {
  std::lock_guard lock(mutex_);
  interceptor_ = std::move(interceptor);
}

// Callbacks into the host run under the lock, so none follows or overlaps close().
void ChannelServer::invokeApplication(const std::string& method, const json& arguments) {
  std::string encoded = arguments.dump();
  std::lock_guard lock(mutex_);
  if (invoke_) invoke_(host_, method.c_str(), encoded.c_str());
}

void ChannelServer::replyToHost(void* host, int64_t callId, int kind, const std::string& payload) {
  std::lock_guard lock(mutex_);
  // A call made before close() or before another open() is not answered to the current host.
  if (reply_ && host_ == host) reply_(host_, callId, kind, payload.c_str());
}

int ChannelServer::open(void* host, KvReplyFn reply, KvInvokeFn invoke) {
  std::lock_guard lock(mutex_);
  host_ = host;
  reply_ = reply;
  invoke_ = invoke;
  return 0;
}

void ChannelServer::call(int64_t callId, const std::string& method, const std::string& argumentsJson) {
  Handler handler;
  Interceptor interceptor;
  void* host;
  {
    // Copies are taken so that the handler runs unlocked: it may reply or call invokeApplication,
    // which both take this mutex.
    std::lock_guard lock(mutex_);
    if (auto it = handlers_.find(method); it != handlers_.end()) handler = it->second;
    interceptor = interceptor_;
    host = host_;
  }
  Reply reply([this, host, callId](int kind, const std::string& payload) { replyToHost(host, callId, kind, payload); });
  json arguments = parseBoundedJson(argumentsJson);
  // Malformed or too deeply nested arguments reach the handler as null, the same as a call without
  // any.
  if (arguments.is_discarded()) arguments = nullptr;
  if (interceptor && interceptor(method, arguments, reply)) return;
  if (!handler) {
    reply.notImplemented();
    return;
  }
  try {
    handler(arguments, reply);
  } catch (const std::exception& e) {
    // Has no effect if the handler had already answered before it threw.
    reply.error("native_error", e.what());
  }
}

void ChannelServer::close() {
  // Waits for a host callback in progress; handlers stay registered for the next open().
  std::lock_guard lock(mutex_);
  reply_ = nullptr;
  invoke_ = nullptr;
  host_ = nullptr;
}

namespace {
// Never destroyed: calls may still come from other threads while the process exits.
std::vector<ChannelServer*>& servers() {
  static auto* all = new std::vector<ChannelServer*>();
  return *all;
}
}  // namespace

ChannelServer* findServer(const char* channel) {
  if (!channel) return nullptr;
  for (auto* server : servers()) {
    if (server->channel() == channel) return server;
  }
  return nullptr;
}

// The list has no lock, so servers must be added before other threads look them up.
void addServer(ChannelServer* server) { servers().push_back(server); }

}  // namespace kvnative
