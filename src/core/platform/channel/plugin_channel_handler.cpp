/*
 * Bridges the UI thread and a plugin's C functions. handle() files the reply under a new id and
 * queues the call; the worker in run() passes it to the plugin; onReply() decodes the answer and
 * queues it to receiver_, where the id finds the waiting reply. Calls started by the plugin take
 * the same way back through onInvoke(). The mutex guards the queue and the stop flag, while
 * pending_ needs no lock because it stays on the UI thread.
 */
#include "core/platform/channel/plugin_channel_handler.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "core/platform/channel/plugin_library.h"
#include "core/utils/bounded_json.h"

namespace kv {

// What the C callbacks get back as their host pointer. The handler owns it and frees it after the
// plugin's close, after which no callback follows.
struct PluginChannelHandler::HostContext {
  // Weak, so that the context, which the handler owns, does not keep the handler alive in a cycle.
  std::weak_ptr<PluginChannelHandler> handler;
  QObject* receiver;
};

namespace {
// Malformed parts fall back instead of failing: an unreadable payload counts as null, and an error
// payload {"code":"E1","message":5} becomes code "E1" with no message and null details. An error
// without a string code gets the code "error".
MethodReply decodeReply(int kind, const char* payload) {
  json parsed = payload ? parseBoundedJsonOrDiscarded<json>(payload) : json(nullptr);
  if (parsed.is_discarded()) parsed = nullptr;
  if (kind == KV_REPLY_NOT_IMPLEMENTED) return MethodReply::ofNotImplemented();
  if (kind == KV_REPLY_ERROR) {
    std::string code = parsed.is_object() && parsed.contains("code") && parsed["code"].is_string()
                           ? parsed["code"].get<std::string>()
                           : "error";
    std::optional<std::string> message;
    if (parsed.is_object() && parsed.contains("message") && parsed["message"].is_string()) {
      message = parsed["message"].get<std::string>();
    }
    json details = parsed.is_object() && parsed.contains("details") ? parsed["details"] : json(nullptr);
    return MethodReply::ofError(std::move(code), std::move(message), std::move(details));
  }
  return MethodReply::ofValue(std::move(parsed));
}
}  // namespace

std::shared_ptr<PluginChannelHandler> PluginChannelHandler::open(const std::string& channel,
                                                                 const std::string& libraryFileName) {
  auto openFn = PluginLibrary::resolveAs<KvChannelOpenFn>(libraryFileName, KV_CHANNEL_OPEN_SYMBOL);
  auto callFn = PluginLibrary::resolveAs<KvChannelCallFn>(libraryFileName, KV_CHANNEL_CALL_SYMBOL);
  auto closeFn = PluginLibrary::resolveAs<KvChannelCloseFn>(libraryFileName, KV_CHANNEL_CLOSE_SYMBOL);
  // Without a close entry point the host context could never be freed safely.
  if (!openFn || !callFn || !closeFn) return nullptr;
  std::shared_ptr<PluginChannelHandler> handler(new PluginChannelHandler(channel, callFn, closeFn));
  auto host = std::make_unique<HostContext>(HostContext{handler, handler->receiver_.get()});
  if (openFn(channel.c_str(), host.get(), &PluginChannelHandler::onReply, &PluginChannelHandler::onInvoke) != 0) {
    handler->close_ = nullptr;  // never opened, so never closed
    return nullptr;
  }
  // Moving the pointer leaves the context at the address already given to the plugin.
  handler->host_ = std::move(host);
  return handler;
}

PluginChannelHandler::PluginChannelHandler(std::string channel, KvChannelCallFn call, KvChannelCloseFn close)
    : channel_(std::move(channel)), call_(call), close_(close), receiver_(std::make_unique<QObject>()) {
  // Queued calls run on the receiver's thread, so it is moved to the application's thread in case
  // the handler was opened on another one.
  if (QCoreApplication::instance()) receiver_->moveToThread(QCoreApplication::instance()->thread());
  thread_ = std::thread([this] { run(); });
}

// The order matters: the worker first finishes what is queued and is joined, so no call is inside
// the plugin when close_ runs, and the host context goes last because the plugin may use it until
// close returns.
PluginChannelHandler::~PluginChannelHandler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (close_) close_(channel_.c_str());
  host_.reset();
}

void PluginChannelHandler::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void PluginChannelHandler::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping_ is set, so tasks posted before the stop still run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void PluginChannelHandler::handle(const std::string& method, const json& arguments, Reply reply) {
  int64_t id = ++nextCallId_;
  // The first call gets id 1 and the plugin must answer with that id. Arguments are encoded here,
  // so the worker never touches the caller's json.
  pending_.emplace(id, std::move(reply));
  std::string encoded = arguments.dump();
  post([this, id, method, encoded]() { call_(channel_.c_str(), id, method.c_str(), encoded.c_str()); });
}

void PluginChannelHandler::onReply(void* host, int64_t callId, int kind, const char* payload) {
  auto* context = static_cast<HostContext*>(host);
  MethodReply reply = decodeReply(kind, payload);
  std::weak_ptr<PluginChannelHandler> weak = context->handler;
  QMetaObject::invokeMethod(
      context->receiver,
      [weak, callId, reply = std::move(reply)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->pending_.find(callId);
        if (it == self->pending_.end()) return;
        Reply done = std::move(it->second);
        // Erased before the reply runs, so a second answer with the same id finds nothing and the
        // reply may safely start another call.
        self->pending_.erase(it);
        done(std::move(reply));
      },
      Qt::QueuedConnection);
}

void PluginChannelHandler::onInvoke(void* host, const char* method, const char* arguments) {
  auto* context = static_cast<HostContext*>(host);
  json parsed = arguments ? parseBoundedJsonOrDiscarded<json>(arguments) : json(nullptr);
  if (parsed.is_discarded()) parsed = nullptr;
  // The name and arguments are copied now, since the queued call runs after this function may have
  // returned to the plugin.
  std::string name = method ? method : "";
  std::weak_ptr<PluginChannelHandler> weak = context->handler;
  QMetaObject::invokeMethod(
      context->receiver,
      [weak, name, parsed = std::move(parsed)]() {
        if (auto self = weak.lock()) self->sendToApplication(name, parsed);
      },
      Qt::QueuedConnection);
}

}  // namespace kv
