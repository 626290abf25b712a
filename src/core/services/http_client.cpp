#include "core/services/http_client.h"

namespace kv {

namespace {

// Collects a body in memory up to a cap.
class MemorySink : public HttpBodySink {
 public:
  explicit MemorySink(int64_t maxBytes) : maxBytes_(maxBytes) {}

  bool begin(int, std::optional<int64_t> contentLength) override {
    if (contentLength && *contentLength > maxBytes_) {
      tooLarge_ = true;
      return false;
    }
    return true;
  }
  bool write(const char* data, int64_t size) override {
    if (body_.size() + size > maxBytes_) {
      tooLarge_ = true;
      return false;
    }
    body_.append(data, size);
    return true;
  }

  bool tooLarge() const { return tooLarge_; }
  QByteArray takeBody() { return std::move(body_); }

 private:
  int64_t maxBytes_;
  QByteArray body_;
  bool tooLarge_ = false;
};

}  // namespace

QCoro::Task<std::pair<int, QByteArray>> HttpClient::get(HttpRequest request) {
  const int64_t maxBytes = request.maxBodyBytes;
  MemorySink sink(maxBytes);
  auto pending = send(std::move(request), sink);
  HttpResponse response = co_await std::move(pending);
  if (sink.tooLarge()) {
    throw HttpException(HttpException::Kind::tooLarge,
                        "Response body too large (limit " + std::to_string(maxBytes) + " bytes)");
  }
  co_return std::pair<int, QByteArray>(response.statusCode, sink.takeBody());
}

}  // namespace kv
