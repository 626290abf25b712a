#pragma once

// A small HTTP/1.1 responder of our own for tests: bound to 127.0.0.1 only, answering scripted
// responses by path (status, headers, body, a shorter body than announced, a trickle, a
// stall, a redirect) and recording every request. One request per connection. UI thread only.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kvtest {

class LocalHttpServer {
 public:
  struct Response {
    int status = 200;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // > 0: a body of this many patternBytes() instead of `body`, produced as it is sent.
    int64_t generatedBytes = 0;
    // The announced length; the real body length when empty. A larger one makes a short body:
    // the connection closes after the real body.
    std::optional<int64_t> contentLength;
    bool omitContentLength = false;
    // > 0: the body goes out this many bytes every trickleIntervalMs.
    int trickleBytes = 0;
    int trickleIntervalMs = 50;
    // With a trickle: the body's first this many bytes go out at once, the rest trickles.
    int64_t trickleFromByte = 0;
    // Set: after this many body bytes nothing more is sent, and the connection stays open.
    std::optional<int64_t> stallAfterBytes;

    static Response withStatus(int code, QByteArray body = QByteArray()) {
      Response r;
      r.status = code;
      r.body = std::move(body);
      return r;
    }
    static Response ok(QByteArray body) { return withStatus(200, std::move(body)); }
    static Response redirect(const QByteArray& location, int code = 302) {
      Response r = withStatus(code);
      r.headers.emplace_back("Location", location);
      return r;
    }
  };

  struct Request {
    QByteArray method;
    QString target;                            // as sent, with the query
    QString path;                              // without the query
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    // The answer's body bytes handed to the socket so far.
    int64_t bodyBytesSent = 0;
  };

  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // The answer to every request of `path` (a queued one-shot answer comes first). Unknown paths
  // get 404.
  void on(const QString& path, Response response);
  void once(const QString& path, Response response);

  quint16 port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string url(const QString& path = QString()) const;

  const std::vector<Request>& requests() const { return requests_; }
  int countOf(const QString& path) const;

  // The byte at `offset` of a generated body.
  static char patternByte(int64_t offset) { return static_cast<char>((offset * 7 + 3) & 0xFF); }
  static QByteArray patternBytes(int64_t offset, int64_t size);

 private:
  struct Connection;
  void onReadable(const std::shared_ptr<Connection>& connection);
  void respond(const std::shared_ptr<Connection>& connection);
  void pump(const std::shared_ptr<Connection>& connection);

  std::unique_ptr<QTcpServer> server_;
  std::map<QString, Response> routes_;
  std::map<QString, std::deque<Response>> queued_;
  std::vector<Request> requests_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace kvtest
