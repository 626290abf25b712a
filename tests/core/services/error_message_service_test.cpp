#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/services/error_message_service.h"

namespace {

using kv::ErrorMessageService;

TEST(ErrorMessageServiceTest, NetworkErrorsByTheirTextFirstMatchWinning) {
  struct Case {
    const char* error;
    std::string sentence;
  };
  const std::string r = "camera modules";
  const Case cases[] = {
      {"TimeoutException after 0:00:10",
       "Connection timeout while fetching " + r + ". Please check your internet connection and try again."},
      {"connection timeout on socket",
       "Connection timeout while fetching " + r + ". Please check your internet connection and try again."},
      {"Connection timed out",
       "Network connection error while fetching " + r + ". Please check your internet connection and try again."},
      {"SocketException: Failed host lookup",
       "Network connection error while fetching " + r + ". Please check your internet connection and try again."},
      {"HandshakeException: CERTIFICATE_VERIFY_FAILED",
       "Security certificate error while fetching " + r + ". Please check your system time and try again."},
      {"TLS alert",
       "Security certificate error while fetching " + r + ". Please check your system time and try again."},
      {"Host unreachable",
       "Unable to reach the server for " + r + ". Please check your internet connection and try again."},
      {"DNS failure", "Unable to reach the server for " + r + ". Please check your internet connection and try again."},
      {"FormatException: Unexpected character",
       "Data format error in " + r + ". Please contact support if this issue persists."},
      {"bad JSON", "Data format error in " + r + ". Please contact support if this issue persists."},
      {"something else",
       "Network error while fetching " + r + ". Please check your internet connection and try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessageService::getNetworkErrorMessage(r, c.error), c.sentence) << c.error;

  auto error = std::make_exception_ptr(std::runtime_error("Operation TIMEOUT"));
  EXPECT_EQ(
      ErrorMessageService::getNetworkErrorMessage("firmware download", error),
      "Connection timeout while fetching firmware download. Please check your internet connection and try again.");
}

TEST(ErrorMessageServiceTest, HttpStatuses) {
  struct Case {
    int status;
    std::string sentence;
  };
  const std::string r = "firmware list";
  const Case cases[] = {
      {400, "Bad request when fetching firmware list. Please try again later."},
      {401, "Authentication required to access firmware list."},
      {403, "Access denied to firmware list. Please check your permissions."},
      {404, "firmware list not found. The server configuration may have changed."},
      {408, "Request timeout while fetching firmware list. Please try again."},
      {429, "Too many requests. Please wait a moment before trying again."},
      {500, "Server error while fetching firmware list. Please try again later."},
      {502, "Bad gateway error. The server is temporarily unavailable."},
      {503, "Service temporarily unavailable. Please try again in a few minutes."},
      {504, "Gateway timeout. The server took too long to respond."},
      {501, "Server error while fetching firmware list (HTTP 501). Please try again later."},
      {302, "Failed to fetch firmware list (HTTP 302). Please check your internet connection and try again."},
      {405, "Client error while fetching firmware list (HTTP 405). Please check your request and try again."},
      {499, "Client error while fetching firmware list (HTTP 499). Please check your request and try again."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorMessageService::getHttpErrorMessage(r, c.status), c.sentence) << c.status;
}

}  // namespace
