#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace kv {

using json = nlohmann::ordered_json;

// An error reply of the native side.
struct PlatformError {
  std::string code;
  std::optional<std::string> message;
  json details;
  bool operator==(const PlatformError&) const = default;
};

// The reply to a channel call: a value (null = missing native reply), an error or not-implemented.
struct MethodReply {
  enum class Kind { value, error, notImplemented };
  Kind kind = Kind::value;
  json value;
  PlatformError error;

  static MethodReply ofValue(json value) { return {Kind::value, std::move(value), {}}; }
  static MethodReply ofError(std::string code, std::optional<std::string> message = std::nullopt,
                             json details = nullptr) {
    return {Kind::error, nullptr, {std::move(code), std::move(message), std::move(details)}};
  }
  static MethodReply ofNotImplemented() { return {Kind::notImplemented, nullptr, {}}; }

  bool isValue() const { return kind == Kind::value; }
  bool operator==(const MethodReply&) const = default;
};

// Raised by MethodChannel::invokeMethod for an error reply.
// Text form: "PlatformException(<code>, <message>, <details>, null)".
class PlatformException : public std::runtime_error {
 public:
  explicit PlatformException(PlatformError error);
  const PlatformError& error() const { return error_; }

 private:
  PlatformError error_;
};

// Raised by MethodChannel::invokeMethod when nothing implements the method.
// Text form: "MissingPluginException(No implementation found for method <m> on channel <c>)".
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const std::string& method, const std::string& channel);
};

}  // namespace kv
