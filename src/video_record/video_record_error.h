#pragma once

#include <array>
#include <string>

namespace kv {

// Result of the video recorder plugin, with its code and message.
class VideoRecordError {
 public:
  enum Value { success, alreadyRecording, notRecording, generalError, invalidArguments, initializationFailed };

  constexpr VideoRecordError(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }         // NOLINT(google-explicit-constructor)

  // 0, -1, -2, -3, -4, -5 in member order.
  constexpr int code() const { return -static_cast<int>(value_); }
  // "Success", "Already recording", ...
  std::string message() const;
  // The member name: "success", "alreadyRecording", ...
  std::string name() const;
  // "VideoRecordError.<name>".
  std::string toString() const;

  // The member of a recorder code; any code that is none of them is generalError.
  static VideoRecordError fromCode(int code);
  static constexpr std::array<Value, 6> values() {
    return {success, alreadyRecording, notRecording, generalError, invalidArguments, initializationFailed};
  }

 private:
  Value value_;
};

}  // namespace kv
