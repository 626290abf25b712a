#pragma once

#include <memory>
#include <string>

#include "core/services/http_client.h"

namespace kv {

// HttpClient that loads the network library (libkovira_network.so, beside the executable) on its
// first request and hands every request to the client it makes there, with the remote URL rule and
// guard. Start-up then maps none of Qt Network and the libraries behind it. When the library
// cannot be loaded, each request fails with HttpException (other). UI thread only.
class OnDemandHttpClient : public HttpClient {
 public:
  static constexpr const char* kLibraryFileName = "libkovira_network.so";

  explicit OnDemandHttpClient(std::string libraryFileName = kLibraryFileName);
  ~OnDemandHttpClient() override;

  QCoro::Task<HttpResponse> send(HttpRequest request, HttpBodySink& sink) override;

 private:
  std::string libraryFileName_;
  std::unique_ptr<HttpClient> inner_;
};

}  // namespace kv
