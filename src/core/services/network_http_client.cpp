#include "core/services/network_http_client.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "core/platform/async.h"
#include "core/services/transfer_rate_floor.h"

namespace kv {

namespace {

constexpr int64_t kChunkBytes = 256 * 1024;
constexpr int64_t kReadBufferBytes = 1024 * 1024;

using Kind = HttpException::Kind;

// What the signal handlers of the request's replies (one per hop) share with the awaiting request.
struct Transfer {
  HttpBodySink* sink = nullptr;
  HttpResponse response;
  int64_t maxBodyBytes = 0;
  bool begun = false;
  bool stopped = false;
  // The sink declined an error answer: its body is read and dropped (Qt reports the status
  // itself; aborting then would race that report).
  bool discarding = false;
  int64_t discardedBytes = 0;
  // Every byte read from the reply, redirect and discarded bodies included.
  int64_t arrivedBytes = 0;
  bool timedOut = false;
  bool stalled = false;
  // Set: the bytes of the last rate window, which fell below the floor.
  std::optional<int64_t> tooSlowBytes;
  bool cancelled = false;
  // The reply of the current hop (the request, then each redirect followed), and its end.
  QPointer<QNetworkReply> reply;
  Completer<void> done;
};

// Why a redirect was not followed, as the request's failure says it.
struct RedirectFailure {
  std::string text;
};

// An error that comes with an HTTP status is an answer, not a failed request.
bool isStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

Kind kindOf(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  switch (error) {
    case QNetworkReply::TimeoutError:
      return Kind::timeout;
    case QNetworkReply::SslHandshakeFailedError:
      return Kind::security;
    default:
      break;
  }
  if (code >= 1 && code <= 199) return Kind::connection;
  if (code >= 301 && code <= 399) return Kind::protocol;
  return Kind::other;
}

void stop(Transfer& transfer, QNetworkReply* reply) {
  transfer.stopped = true;
  if (!reply->isFinished()) reply->abort();
}

// Hands the status to the sink once, when the first body piece (or the end) of the final
// reply arrives.
void begin(Transfer& transfer, QNetworkReply* reply) {
  if (transfer.begun || transfer.stopped) return;
  transfer.begun = true;
  transfer.response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid()) transfer.response.contentLength = length.toLongLong();
  if (!transfer.sink || !transfer.sink->begin(transfer.response.statusCode, transfer.response.contentLength)) {
    if (transfer.response.statusCode >= 400) {
      transfer.discarding = true;
    } else {
      stop(transfer, reply);
    }
  }
}

// A redirect, followed by the request itself: its body is not the answer. Qt names a target
// (empty without a Location) for 301, 302, 303, 307 and 308; any other 3xx is an answer.
bool isRedirect(QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status >= 300 && status < 400 && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

void readAvailable(Transfer& transfer, QNetworkReply* reply) {
  if (!transfer.begun && isRedirect(reply)) {
    transfer.arrivedBytes += reply->readAll().size();
    return;
  }
  begin(transfer, reply);
  if (transfer.discarding) {
    const qsizetype discarded = reply->readAll().size();
    transfer.arrivedBytes += discarded;
    transfer.discardedBytes += discarded;
    if (transfer.discardedBytes > transfer.maxBodyBytes) stop(transfer, reply);
    return;
  }
  while (!transfer.stopped && reply->bytesAvailable() > 0) {
    const QByteArray chunk = reply->read(kChunkBytes);
    if (chunk.isEmpty()) break;
    transfer.arrivedBytes += chunk.size();
    transfer.response.receivedBytes += chunk.size();
    if (!transfer.sink || !transfer.sink->write(chunk.constData(), chunk.size())) stop(transfer, reply);
  }
}

int timerIntervalMs(int64_t ms) { return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max())); }

// A reply that was abandoned: its own error is not the request's failure.
bool abandoned(const Transfer& transfer) {
  return transfer.timedOut || transfer.stalled || transfer.tooSlowBytes.has_value();
}

// What a rate floor watches: the bytes arrived, against a clock started with the request.
struct RateWatch {
  RateWatch(int64_t windowMs, int64_t minBytesPerSecond) : floor(windowMs, minBytesPerSecond) { clock.start(); }
  TransferRateFloor floor;
  QElapsedTimer clock;
};

// Wakes the request on the next event-loop turn, never inside a reply's signal.
void finish(Completer<void> done) {
  QTimer::singleShot(0, [done]() mutable { done.complete(); });
}

// Ends the current hop's reply on behalf of a bound of the whole request.
void abortCurrent(Transfer& transfer) {
  if (transfer.reply && !transfer.reply->isFinished()) transfer.reply->abort();
}

bool currentFinished(const Transfer& transfer) { return !transfer.reply || transfer.reply->isFinished(); }

}  // namespace

NetworkHttpClient::NetworkHttpClient(RemoteUrlChecks checks)
    : checks_(std::move(checks)), manager_(std::make_unique<QNetworkAccessManager>()) {}

NetworkHttpClient::~NetworkHttpClient() {
  // Each waiting request resumes here and ends while the manager and its reply still exist.
  auto running = std::move(running_);
  running_.clear();
  for (auto& [id, wake] : running) wake();
}

// The remote URL rule, then the guard.
bool NetworkHttpClient::mayRequest(const QUrl& url) const {
  if (!checks_.isAllowed || !checks_.isAllowed(url)) return false;
  return !checks_.guard || checks_.guard(url);
}

QCoro::Task<HttpResponse> NetworkHttpClient::send(HttpRequest request, HttpBodySink& sink) {
  const std::string urlText = request.url.toString().toStdString();
  if (!checks_.isAllowed || !checks_.isAllowed(request.url)) {
    throw HttpException(Kind::refusedUrl, "Refused URL (only https, or http to this machine): " + urlText);
  }
  if (!mayRequest(request.url)) throw HttpException(Kind::refusedUrl, "Refused URL (request guard): " + urlText);
  auto transfer = std::make_shared<Transfer>();
  transfer->sink = &sink;
  transfer->maxBodyBytes = request.maxBodyBytes;

  // The bounds of the whole request, over all its hops.
  QObject bounds;
  auto* timer = new QTimer(&bounds);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, [transfer]() {
    if (currentFinished(*transfer) || abandoned(*transfer)) return;
    transfer->timedOut = true;
    abortCurrent(*transfer);
  });
  timer->start(timerIntervalMs(request.timeoutMs));

  // Silence bound: restarted by every sign of life of a reply.
  QTimer* stallTimer = nullptr;
  if (request.stallTimeoutMs > 0) {
    stallTimer = new QTimer(&bounds);
    stallTimer->setSingleShot(true);
    stallTimer->setInterval(timerIntervalMs(request.stallTimeoutMs));
    QObject::connect(stallTimer, &QTimer::timeout, [transfer]() {
      if (currentFinished(*transfer) || abandoned(*transfer)) return;
      transfer->stalled = true;
      abortCurrent(*transfer);
    });
    stallTimer->start();
  }

  // Rate floor: checked when the newest window can first fall short, which only data arriving
  // moves later.
  QTimer* rateTimer = nullptr;
  std::shared_ptr<RateWatch> rate;
  if (request.minRateWindowMs > 0 && request.minBytesPerSecond > 0) {
    rate = std::make_shared<RateWatch>(request.minRateWindowMs, request.minBytesPerSecond);
    rateTimer = new QTimer(&bounds);
    rateTimer->setSingleShot(true);
    rateTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(rateTimer, &QTimer::timeout, [transfer, rate, rateTimer]() {
      if (currentFinished(*transfer) || abandoned(*transfer)) return;
      const int64_t now = rate->clock.elapsed();
      if (const std::optional<int64_t> bytes = rate->floor.shortfallAt(now)) {
        transfer->tooSlowBytes = *bytes;
        abortCurrent(*transfer);
        return;
      }
      rateTimer->start(timerIntervalMs(std::max<int64_t>(rate->floor.nextCheckAtMs() - now, 1)));
    });
    rateTimer->start(timerIntervalMs(rate->floor.nextCheckAtMs()));
  }

  const uint64_t id = nextRequestId_++;
  running_.emplace(id, [transfer]() {
    transfer->cancelled = true;
    transfer->done.complete();
  });

  // Redirects are followed here, one hop after another: Qt's own following answers a second
  // redirect with a made-up HTTP 100.
  QUrl url = request.url;
  std::vector<QUrl> requested{url};
  std::optional<RedirectFailure> redirectFailure;
  bool replyGone = false;
  for (;;) {
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    QNetworkReply* raw = manager_->get(networkRequest);
    raw->setReadBufferSize(kReadBufferBytes);
    transfer->reply = raw;
    transfer->done = Completer<void>();
    const Completer<void> hopDone = transfer->done;

    QObject::connect(raw, &QNetworkReply::readyRead, raw, [transfer, raw]() {
      if (!transfer->stopped) readAvailable(*transfer, raw);
    });
    // A redirect is followed on its headers: its body is neither read nor waited for.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [transfer, raw, hopDone]() {
      if (!transfer->begun && isRedirect(raw)) finish(hopDone);
    });
    QObject::connect(raw, &QNetworkReply::finished, raw, [transfer, raw, hopDone]() {
      const bool answered = raw->error() == QNetworkReply::NoError || isStatusError(raw->error());
      if (!transfer->stopped && !abandoned(*transfer) && answered) readAvailable(*transfer, raw);
      finish(hopDone);
    });
    QObject::connect(raw, &QObject::destroyed, [hopDone]() { finish(hopDone); });
    if (stallTimer) {
      const auto restart = [stallTimer]() { stallTimer->start(); };
      QObject::connect(raw, &QNetworkReply::metaDataChanged, stallTimer, restart);
      QObject::connect(raw, &QNetworkReply::downloadProgress, stallTimer, restart);
      stallTimer->start();
    }
    if (rateTimer) {
      // After the reading handler, so that the bytes it read are counted.
      QObject::connect(raw, &QNetworkReply::readyRead, rateTimer,
                       [transfer, rate]() { rate->floor.record(rate->clock.elapsed(), transfer->arrivedBytes); });
    }
    co_await transfer->done;

    if (!transfer->reply) {
      replyGone = true;
      break;
    }
    // Once its headers are in, a redirect is whole, whatever then happens to its body.
    const bool followable =
        !transfer->cancelled && !transfer->stopped && !abandoned(*transfer) && !transfer->begun && isRedirect(raw);
    if (!followable) break;
    const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QUrl target = url.resolved(location);
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    raw->disconnect();
    if (!raw->isFinished()) raw->abort();
    raw->deleteLater();
    transfer->reply = nullptr;
    if (location.isEmpty()) {
      redirectFailure = RedirectFailure{"Redirect without a target: " + url.toString().toStdString() +
                                        " answered HTTP " + std::to_string(status) + " with no Location"};
    } else if (!mayRequest(target)) {
      redirectFailure =
          RedirectFailure{"Redirect refused (only https, or http to this machine): " + target.toString().toStdString()};
    } else if (std::find(requested.begin(), requested.end(), target) != requested.end()) {
      redirectFailure =
          RedirectFailure{"Redirect loop: " + target.toString().toStdString() + " was already requested (after " +
                          std::to_string(requested.size() - 1) + " redirects)"};
    } else if (static_cast<int>(requested.size()) > kMaxRedirects) {
      redirectFailure = RedirectFailure{"Too many redirects (more than " + std::to_string(kMaxRedirects) +
                                        "), the last to " + target.toString().toStdString()};
    }
    if (redirectFailure) break;
    requested.push_back(target);
    url = target;
  }
  running_.erase(id);
  transfer->sink = nullptr;
  timer->stop();
  if (stallTimer) stallTimer->stop();
  if (rateTimer) rateTimer->stop();

  if (redirectFailure) throw HttpException(Kind::protocol, redirectFailure->text);
  if (replyGone) throw HttpException(Kind::other, "Request cancelled: " + urlText);
  QNetworkReply* reply = transfer->reply.data();
  reply->disconnect();
  if (transfer->cancelled) reply->abort();
  reply->deleteLater();
  if (transfer->cancelled) throw HttpException(Kind::other, "Request cancelled: " + urlText);
  if (transfer->timedOut) {
    throw HttpException(Kind::timeout,
                        "Request timeout: no complete reply within " + std::to_string(request.timeoutMs) + " ms");
  }
  if (transfer->stalled) {
    throw HttpException(Kind::connection,
                        "Connection stalled: no data received for " + std::to_string(request.stallTimeoutMs) + " ms");
  }
  if (transfer->tooSlowBytes) {
    throw HttpException(Kind::tooSlow, "Connection stalled: " + std::to_string(*transfer->tooSlowBytes) +
                                           " bytes received in the last " + std::to_string(request.minRateWindowMs) +
                                           " ms (below " + std::to_string(request.minBytesPerSecond) + " bytes/s)");
  }
  if (transfer->stopped || transfer->discarding) {
    transfer->response.completed = false;
    co_return std::move(transfer->response);
  }
  const QNetworkReply::NetworkError error = reply->error();
  if (error != QNetworkReply::NoError && !(isStatusError(error) && transfer->response.statusCode > 0)) {
    throw HttpException(kindOf(error), reply->errorString().toStdString());
  }
  co_return std::move(transfer->response);
}

}  // namespace kv

kv::HttpClient* kovira_create_network_http_client(const kv::RemoteUrlChecks* checks) {
  return new kv::NetworkHttpClient(checks ? *checks : kv::RemoteUrlChecks{});
}
