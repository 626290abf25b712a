#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// One HTTP GET: the URL, its headers, a bound on the whole request, optional bounds on silence
// and on a low data rate, and a cap on the body.
struct HttpRequest {
  QUrl url;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  int64_t timeoutMs = 30000;
  // > 0: a request that receives no byte for this long (before the answer or within its body)
  // fails as a broken connection.
  int64_t stallTimeoutMs = 0;
  // Both > 0: a request that receives fewer than minBytesPerSecond on average over any
  // minRateWindowMs (counted from the request's start) fails as too slow.
  int64_t minRateWindowMs = 0;
  int64_t minBytesPerSecond = 0;
  int64_t maxBodyBytes = 8LL * 1024 * 1024;
};

// The answer to a request. `completed` is false when the body sink stopped the transfer.
struct HttpResponse {
  int statusCode = 0;
  std::optional<int64_t> contentLength;
  int64_t receivedBytes = 0;
  bool completed = true;
};

// Receives a reply's body as it arrives.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // Once, before the first piece; false stops the transfer before any body is read.
  virtual bool begin(int statusCode, std::optional<int64_t> contentLength) = 0;
  // Each piece of the body; false stops the transfer.
  virtual bool write(const char* data, int64_t size) = 0;
};

// A request that got no HTTP answer. what() is the transport's own text; a time-out's text
// contains "timeout".
class HttpException : public std::runtime_error {
 public:
  enum class Kind {
    timeout,     // the whole-request bound passed
    connection,  // refused, closed, host not found, proxy, silent for the silence bound
    tooSlow,     // the data rate fell below the request's floor
    protocol,    // the HTTP exchange itself failed (also a redirect refused or without a target)
    security,    // TLS handshake or certificate
    refusedUrl,  // the URL failed the remote URL rule; nothing was sent
    tooLarge,    // the body passed the request's cap
    other
  };
  HttpException(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// GET requests over HTTP(S). One client per data source or repository; UI thread only.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends the request and streams the body into `sink`. An HTTP status of any value is an
  // answer; a request without one raises HttpException. Only URLs that pass the remote URL
  // rule are requested or followed by redirects. The sink must outlive the task.
  virtual QCoro::Task<HttpResponse> send(HttpRequest request, HttpBodySink& sink) = 0;

  // The status and the whole body, at most request.maxBodyBytes of it (HttpException tooLarge
  // above that, also for a larger Content-Length before any body is read).
  QCoro::Task<std::pair<int, QByteArray>> get(HttpRequest request);
};

}  // namespace kv
