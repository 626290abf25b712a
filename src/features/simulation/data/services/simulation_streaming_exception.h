#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// The failure of every grid streaming operation; text form "SimulationStreamingException: <message>".
class SimulationStreamingException : public std::exception {
 public:
  explicit SimulationStreamingException(std::string message)
      : message_(std::move(message)), text_("SimulationStreamingException: " + message_) {}
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string message_;
  std::string text_;
};

}  // namespace kv
