#pragma once

#include <QUrl>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/services/http_client.h"

class QNetworkAccessManager;

namespace kv {

// HttpClient over QNetworkAccessManager. The whole request is bounded by a timer (a transfer
// time-out would only measure silence); redirects are followed only to URLs that pass the remote
// URL rule; certificates are checked as Qt checks them. Requests still running when the client
// goes away end there and then with HttpException (other, "Request cancelled: ..."). UI thread only.
class NetworkHttpClient : public HttpClient {
 public:
  static constexpr int kMaxRedirects = 10;

  // Sees the address of every request and redirect that passed the remote URL rule, before it is
  // sent or followed; false refuses it (nothing is sent). For tests; none by default.
  using RequestGuard = std::function<bool(const QUrl&)>;
  static void setRequestGuard(RequestGuard guard);

  NetworkHttpClient();
  ~NetworkHttpClient() override;

  QCoro::Task<HttpResponse> send(HttpRequest request, HttpBodySink& sink) override;

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  // Wakes each running request, by id, when the client goes away.
  std::map<uint64_t, std::function<void()>> running_;
  uint64_t nextRequestId_ = 0;
};

}  // namespace kv
