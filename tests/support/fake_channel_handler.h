#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/channel/channel_handler.h"
#include "core/platform/channel/method_channel.h"

namespace kvtest {

using kv::json;

// An in-process channel handler with programmable answers and a call log.
class FakeChannelHandler : public kv::ChannelHandler {
 public:
  struct Call {
    std::string method;
    json arguments;
  };
  // How one call is answered.
  struct Answer {
    enum class Kind { value, error, notImplemented, never } kind = Kind::value;
    json value;
    kv::PlatformError error;
    int delayMs = 0;                           // > 0: answered late
    std::function<json(const json&)> compute;  // value computed from the arguments
  };
  static Answer value(json v, int delayMs = 0) { return {Answer::Kind::value, std::move(v), {}, delayMs, {}}; }
  static Answer null() { return {Answer::Kind::value, nullptr, {}, 0, {}}; }
  static Answer error(std::string code, std::string message = "error", json details = nullptr) {
    return {Answer::Kind::error, nullptr, {std::move(code), std::move(message), std::move(details)}, 0, {}};
  }
  static Answer notImplemented() { return {Answer::Kind::notImplemented, nullptr, {}, 0, {}}; }
  static Answer never() { return {Answer::Kind::never, nullptr, {}, 0, {}}; }
  static Answer computed(std::function<json(const json&)> fn) {
    return {Answer::Kind::value, nullptr, {}, 0, std::move(fn)};
  }

  // The answer for every call of `method` (a queued one-shot answer takes precedence).
  void on(const std::string& method, Answer answer) { answers_[method] = std::move(answer); }
  // A one-shot answer for the next call of `method`.
  void once(const std::string& method, Answer answer) { queued_[method].push_back(std::move(answer)); }
  // Answer for methods that have none (default: not implemented).
  void otherwise(Answer answer) { fallback_ = std::move(answer); }

  const std::vector<Call>& calls() const { return calls_; }
  std::vector<Call> callsOf(const std::string& method) const;
  int countOf(const std::string& method) const { return static_cast<int>(callsOf(method).size()); }
  std::vector<std::string> methods() const;
  void clearCalls() { calls_.clear(); }

  // Sends a call to the application on this channel (as native progress would).
  void sendToApp(const std::string& method, const json& arguments) { sendToApplication(method, arguments); }

  void handle(const std::string& method, const json& arguments, Reply reply) override;

  // Installs a new fake for `channel` in the channel registry and returns it.
  static std::shared_ptr<FakeChannelHandler> install(const std::string& channel);

 private:
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::deque<Answer>> queued_;
  Answer fallback_ = notImplemented();
  std::vector<Call> calls_;
};

}  // namespace kvtest
