#include "support/fake_channel_handler.h"

#include <QTimer>

namespace kvtest {

std::vector<FakeChannelHandler::Call> FakeChannelHandler::callsOf(const std::string& method) const {
  std::vector<Call> matching;
  for (const auto& call : calls_) {
    if (call.method == method) matching.push_back(call);
  }
  return matching;
}

std::vector<std::string> FakeChannelHandler::methods() const {
  std::vector<std::string> names;
  for (const auto& call : calls_) names.push_back(call.method);
  return names;
}

void FakeChannelHandler::handle(const std::string& method, const json& arguments, Reply reply) {
  calls_.push_back({method, arguments});
  Answer answer = fallback_;
  if (auto q = queued_.find(method); q != queued_.end() && !q->second.empty()) {
    answer = q->second.front();
    q->second.pop_front();
  } else if (auto it = answers_.find(method); it != answers_.end()) {
    answer = it->second;
  }
  kv::MethodReply result;
  switch (answer.kind) {
    case Answer::Kind::never: {
      // Kept for the life of the process so that the waiting caller stays reachable.
      static auto* unanswered = new std::vector<Reply>();
      unanswered->push_back(std::move(reply));
      return;
    }
    case Answer::Kind::value:
      result = kv::MethodReply::ofValue(answer.compute ? answer.compute(arguments) : answer.value);
      break;
    case Answer::Kind::error:
      result = kv::MethodReply::ofError(answer.error.code, answer.error.message, answer.error.details);
      break;
    case Answer::Kind::notImplemented:
      result = kv::MethodReply::ofNotImplemented();
      break;
  }
  if (answer.delayMs > 0) {
    QTimer::singleShot(answer.delayMs, [reply, result]() { reply(result); });
  } else {
    reply(result);
  }
}

std::shared_ptr<FakeChannelHandler> FakeChannelHandler::install(const std::string& channel) {
  auto fake = std::make_shared<FakeChannelHandler>();
  kv::ChannelRegistry::instance().setHandler(channel, fake);
  return fake;
}

}  // namespace kvtest
