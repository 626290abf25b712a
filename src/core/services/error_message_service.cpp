#include "core/services/error_message_service.h"

#include <QString>
#include <initializer_list>

#include "core/platform/text_forms.h"

namespace kv {

namespace {
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (text.contains(QLatin1String(word))) return true;
  }
  return false;
}
}  // namespace

std::string ErrorMessageService::getNetworkErrorMessage(const std::string& resourceName, const std::string& errorText) {
  const QString text = QString::fromStdString(errorText).toLower();
  const std::string& r = resourceName;
  if (containsAny(text, {"timeout"})) {
    return "Connection timeout while fetching " + r + ". Please check your internet connection and try again.";
  }
  if (containsAny(text, {"socket", "connection"})) {
    return "Network connection error while fetching " + r + ". Please check your internet connection and try again.";
  }
  if (containsAny(text, {"certificate", "ssl", "tls"})) {
    return "Security certificate error while fetching " + r + ". Please check your system time and try again.";
  }
  if (containsAny(text, {"host", "dns"})) {
    return "Unable to reach the server for " + r + ". Please check your internet connection and try again.";
  }
  if (containsAny(text, {"format", "json"})) {
    return "Data format error in " + r + ". Please contact support if this issue persists.";
  }
  return "Network error while fetching " + r + ". Please check your internet connection and try again.";
}

std::string ErrorMessageService::getNetworkErrorMessage(const std::string& resourceName,
                                                        const std::exception_ptr& error) {
  return getNetworkErrorMessage(resourceName, errorText(error));
}

std::string ErrorMessageService::getHttpErrorMessage(const std::string& resourceName, int statusCode) {
  const std::string& r = resourceName;
  const std::string c = std::to_string(statusCode);
  switch (statusCode) {
    case 400:
      return "Bad request when fetching " + r + ". Please try again later.";
    case 401:
      return "Authentication required to access " + r + ".";
    case 403:
      return "Access denied to " + r + ". Please check your permissions.";
    case 404:
      return r + " not found. The server configuration may have changed.";
    case 408:
      return "Request timeout while fetching " + r + ". Please try again.";
    case 429:
      return "Too many requests. Please wait a moment before trying again.";
    case 500:
      return "Server error while fetching " + r + ". Please try again later.";
    case 502:
      return "Bad gateway error. The server is temporarily unavailable.";
    case 503:
      return "Service temporarily unavailable. Please try again in a few minutes.";
    case 504:
      return "Gateway timeout. The server took too long to respond.";
    default:
      break;
  }
  if (statusCode >= 500) return "Server error while fetching " + r + " (HTTP " + c + "). Please try again later.";
  if (statusCode < 400) {
    return "Failed to fetch " + r + " (HTTP " + c + "). Please check your internet connection and try again.";
  }
  return "Client error while fetching " + r + " (HTTP " + c + "). Please check your request and try again.";
}

}  // namespace kv
