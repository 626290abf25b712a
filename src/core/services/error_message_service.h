#pragma once

#include <exception>
#include <string>

namespace kv {

// One readable sentence for the user from a network error or an HTTP status.
class ErrorMessageService {
 public:
  // Chosen by the error's text in lower case, the first match winning: "timeout"; "socket" or
  // "connection"; "certificate", "ssl" or "tls"; "host" or "dns"; "format" or "json"; else a
  // general network error.
  static std::string getNetworkErrorMessage(const std::string& resourceName, const std::string& errorText);
  static std::string getNetworkErrorMessage(const std::string& resourceName, const std::exception_ptr& error);
  static std::string getHttpErrorMessage(const std::string& resourceName, int statusCode);
};

}  // namespace kv
