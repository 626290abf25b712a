#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/services/http_client.h"

namespace kvtest {

// An in-process HttpClient with scripted answers and a request log. Each request takes the next
// queued answer, else the standing one (default: a connection error).
class FakeHttpClient : public kv::HttpClient {
 public:
  struct Answer {
    int status = 200;
    QByteArray body;
    std::optional<kv::HttpException> error;  // raised instead of answering
  };
  static Answer ok(QByteArray body) { return {200, std::move(body), std::nullopt}; }
  static Answer status(int code, QByteArray body = QByteArray()) { return {code, std::move(body), std::nullopt}; }
  static Answer error(kv::HttpException::Kind kind, std::string text) {
    return {0, {}, kv::HttpException(kind, std::move(text))};
  }

  void always(Answer answer) { standing_ = std::move(answer); }
  void then(Answer answer) { queued_.push_back(std::move(answer)); }

  const std::vector<kv::HttpRequest>& requests() const { return requests_; }
  int requestCount() const { return static_cast<int>(requests_.size()); }

  QCoro::Task<kv::HttpResponse> send(kv::HttpRequest request, kv::HttpBodySink& sink) override {
    requests_.push_back(request);
    Answer answer = standing_;
    if (!queued_.empty()) {
      answer = std::move(queued_.front());
      queued_.pop_front();
    }
    if (answer.error) throw *answer.error;
    kv::HttpResponse response;
    response.statusCode = answer.status;
    response.contentLength = answer.body.size();
    if (!sink.begin(answer.status, response.contentLength) ||
        (!answer.body.isEmpty() && !sink.write(answer.body.constData(), answer.body.size()))) {
      response.completed = false;
    }
    response.receivedBytes = answer.body.size();
    co_return response;
  }

 private:
  Answer standing_ = error(kv::HttpException::Kind::connection, "Connection refused");
  std::deque<Answer> queued_;
  std::vector<kv::HttpRequest> requests_;
};

}  // namespace kvtest
