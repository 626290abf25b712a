#pragma once

#include <QUrl>
#include <functional>
#include <memory>

#include "core/services/http_client.h"

class QNetworkAccessManager;

namespace kv {

// HttpClient over QNetworkAccessManager. The whole request is bounded by a timer (a transfer
// time-out would only measure silence); redirects are followed only to URLs that pass the remote
// URL rule; certificates are checked as Qt checks them. UI thread only.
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
};

}  // namespace kv
