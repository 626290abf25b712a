#pragma once

#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/services/http_client.h"
#include "core/services/remote_url_policy.h"

class QNetworkAccessManager;

namespace kv {

// HttpClient over QNetworkAccessManager, built into the network library (libkovira_network.so)
// with everything Qt Network brings, so that only a program that makes requests maps it. The
// whole request is bounded by a timer (a transfer time-out would only measure silence); redirects
// are followed by the client itself, up to kMaxRedirects, only to URLs that pass the checks and
// never back to an address already asked for; certificates are checked as Qt checks them.
// Requests still running when the client goes away end there and then with HttpException (other,
// "Request cancelled: ..."). UI thread only.
class NetworkHttpClient : public HttpClient {
 public:
  static constexpr int kMaxRedirects = 10;

  explicit NetworkHttpClient(RemoteUrlChecks checks);
  ~NetworkHttpClient() override;

  QCoro::Task<HttpResponse> send(HttpRequest request, HttpBodySink& sink) override;

 private:
  bool mayRequest(const QUrl& url) const;

  RemoteUrlChecks checks_;
  std::unique_ptr<QNetworkAccessManager> manager_;
  // Wakes each running request, by id, when the client goes away.
  std::map<uint64_t, std::function<void()>> running_;
  uint64_t nextRequestId_ = 0;
};

}  // namespace kv

// The network library's entry: a new client with these checks, owned by the caller.
extern "C" kv::HttpClient* kovira_create_network_http_client(const kv::RemoteUrlChecks* checks);
