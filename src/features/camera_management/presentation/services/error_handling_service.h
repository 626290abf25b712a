#pragma once

#include <exception>
#include <string>

namespace kv {

// Turns an error into the sentence the add and edit camera dialog shows.
class ErrorHandlingService {
 public:
  // Logs "<context>: <error>" and gives "An error occurred: <error>".
  static std::string handleGeneralError(const std::string& error, const std::string& context);
  static std::string handleGeneralError(const std::exception_ptr& error, const std::string& context);
  // The text mentions a timeout, the network, a connection, a busy or in-use device, a permission
  // or a denied access.
  static bool isRecoverableError(const std::string& error);
  static std::string getRecoverySuggestion(const std::string& error);
  // The general sentence, and for a recoverable error an empty line and the suggestion.
  static std::string formatErrorForUser(const std::string& error, const std::string& context);
  static std::string formatErrorForUser(const std::exception_ptr& error, const std::string& context);
};

}  // namespace kv
