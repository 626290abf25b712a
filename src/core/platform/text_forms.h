#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kv {

// A plain exception whose text form is "Exception: <message>".
class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string message_;
  std::string text_;
};

// "Exception: <message>", the text form of a raised plain exception.
std::string exceptionText(std::string_view message);

// "Type.member", the text form of an enumeration member.
std::string enumText(std::string_view typeName, std::string_view member);

// The text form of any caught exception: what() of a std::exception, else "Instance of 'Object'".
std::string errorText(const std::exception_ptr& error);

}  // namespace kv
