#include "features/camera_management/presentation/services/error_handling_service.h"

#include <QString>
#include <array>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

std::string lowerCase(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }
bool has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

std::string ErrorHandlingService::handleGeneralError(const std::string& error, const std::string& context) {
  devLogError(context + ": " + error, "ErrorHandlingService");
  return "An error occurred: " + error;
}

std::string ErrorHandlingService::handleGeneralError(const std::exception_ptr& error, const std::string& context) {
  return handleGeneralError(errorText(error), context);
}

bool ErrorHandlingService::isRecoverableError(const std::string& error) {
  static const std::array<const char*, 7> words = {"timeout", "network",    "connection",   "busy",
                                                   "in use",  "permission", "access denied"};
  const std::string text = lowerCase(error);
  for (const char* word : words) {
    if (has(text, word)) return true;
  }
  return false;
}

std::string ErrorHandlingService::getRecoverySuggestion(const std::string& error) {
  const std::string text = lowerCase(error);
  if (has(text, "timeout")) return "Please try again. The operation may have timed out.";
  if (has(text, "busy") || has(text, "in use")) {
    return "Camera is currently in use. Please try a different camera or wait.";
  }
  if (has(text, "permission")) return "Please check camera permissions and try again.";
  if (has(text, "network") || has(text, "connection")) return "Please check your connection and try again.";
  return "Please try again or contact support if the problem persists.";
}

std::string ErrorHandlingService::formatErrorForUser(const std::string& error, const std::string& context) {
  std::string message = handleGeneralError(error, context);
  if (isRecoverableError(error)) message += "\n\n" + getRecoverySuggestion(error);
  return message;
}

std::string ErrorHandlingService::formatErrorForUser(const std::exception_ptr& error, const std::string& context) {
  return formatErrorForUser(errorText(error), context);
}

}  // namespace kv
