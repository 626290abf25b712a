#include "core/platform/text_forms.h"

namespace kv {

Exception::Exception(std::string message) : message_(std::move(message)), text_(exceptionText(message_)) {}

std::string exceptionText(std::string_view message) {
  std::string text = "Exception: ";
  text += message;
  return text;
}

std::string enumText(std::string_view typeName, std::string_view member) {
  std::string text(typeName);
  text += '.';
  text += member;
  return text;
}

std::string errorText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Instance of 'Object'";
  }
}

}  // namespace kv
