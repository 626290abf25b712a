#include "support/local_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace kvtest {

namespace {

constexpr int64_t kPieceBytes = 256 * 1024;
constexpr int64_t kMaxPendingBytes = 1024 * 1024;

QByteArray reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

struct LocalHttpServer::Connection {
  QTcpSocket* socket = nullptr;
  QByteArray received;
  bool answered = false;
  Response response;
  std::size_t request = 0;  // its index in requests_
  int64_t bodyLength = 0;   // bytes of real body to send
  int64_t sent = 0;
  QTimer* trickle = nullptr;
  // The body goes out at the trickle's pace from here on.
  bool trickling() const { return response.trickleBytes > 0 && sent >= response.trickleFromByte; }
};

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<QTcpServer>()) {
  if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("local HTTP server cannot listen");
  QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this]() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      connection->socket = socket;
      connections_.push_back(connection);
      std::weak_ptr<Connection> weak = connection;
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, weak]() {
        if (auto c = weak.lock()) onReadable(c);
      });
      // A trickle is paced by its timer; everything else goes out as fast as it is written.
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, weak]() {
        if (auto c = weak.lock(); c && !c->trickling()) pump(c);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, weak]() {
        auto c = weak.lock();
        if (!c) return;
        if (c->trickle) c->trickle->stop();
        c->socket->deleteLater();
        std::erase(connections_, c);
      });
    }
  });
}

LocalHttpServer::~LocalHttpServer() {
  for (auto& connection : connections_) {
    connection->socket->disconnect();
    connection->socket->abort();
    delete connection->socket;
  }
  connections_.clear();
}

void LocalHttpServer::on(const QString& path, Response response) { routes_[path] = std::move(response); }
void LocalHttpServer::once(const QString& path, Response response) { queued_[path].push_back(std::move(response)); }

quint16 LocalHttpServer::port() const { return server_->serverPort(); }

std::string LocalHttpServer::url(const QString& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path.toStdString();
}

int LocalHttpServer::countOf(const QString& path) const {
  return static_cast<int>(
      std::count_if(requests_.begin(), requests_.end(), [&](const Request& request) { return request.path == path; }));
}

QByteArray LocalHttpServer::patternBytes(int64_t offset, int64_t size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = patternByte(offset + i);
  return bytes;
}

void LocalHttpServer::onReadable(const std::shared_ptr<Connection>& connection) {
  connection->received += connection->socket->readAll();
  if (connection->answered) return;
  const int end = connection->received.indexOf("\r\n\r\n");
  if (end < 0) return;
  connection->answered = true;

  const QList<QByteArray> lines = connection->received.left(end).split('\n');
  Request request;
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.target = QString::fromUtf8(requestLine.value(1));
  request.path = request.target.section('?', 0, 0);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const int colon = lines[i].indexOf(':');
    if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  connection->request = requests_.size();
  requests_.push_back(request);

  auto queued = queued_.find(request.path);
  if (queued != queued_.end() && !queued->second.empty()) {
    connection->response = std::move(queued->second.front());
    queued->second.pop_front();
  } else if (auto route = routes_.find(request.path); route != routes_.end()) {
    connection->response = route->second;
  } else {
    connection->response = Response::withStatus(404, "not found");
  }
  respond(connection);
}

void LocalHttpServer::respond(const std::shared_ptr<Connection>& connection) {
  const Response& response = connection->response;
  connection->bodyLength = response.generatedBytes > 0 ? response.generatedBytes : response.body.size();
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonOf(response.status) + "\r\n";
  if (!response.omitContentLength) {
    head += "Content-Length: " + QByteArray::number(response.contentLength.value_or(connection->bodyLength)) + "\r\n";
  }
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  connection->socket->write(head);
  if (response.trickleBytes > 0) {
    connection->trickle = new QTimer(connection->socket);
    std::weak_ptr<Connection> weak = connection;
    QObject::connect(connection->trickle, &QTimer::timeout, connection->socket, [this, weak]() {
      if (auto c = weak.lock()) pump(c);
    });
    connection->trickle->start(response.trickleIntervalMs);
    if (response.trickleFromByte == 0) return;
  }
  pump(connection);
}

void LocalHttpServer::pump(const std::shared_ptr<Connection>& connection) {
  if (!connection->answered || connection->socket->state() != QAbstractSocket::ConnectedState) return;
  const Response& response = connection->response;
  if (!connection->trickling() && connection->socket->bytesToWrite() > kMaxPendingBytes) return;
  const int64_t sendable = std::min(connection->bodyLength, response.stallAfterBytes.value_or(connection->bodyLength));
  while (connection->sent < sendable) {
    const bool slow = connection->trickling();
    int64_t size = slow ? response.trickleBytes : kPieceBytes;
    if (!slow && response.trickleBytes > 0) size = std::min(size, response.trickleFromByte - connection->sent);
    size = std::min(size, sendable - connection->sent);
    const QByteArray piece =
        response.generatedBytes > 0 ? patternBytes(connection->sent, size) : response.body.mid(connection->sent, size);
    connection->socket->write(piece);
    connection->sent += size;
    requests_[connection->request].bodyBytesSent = connection->sent;
    if (slow || connection->socket->bytesToWrite() > kMaxPendingBytes) return;
  }
  if (connection->trickle) connection->trickle->stop();
  if (sendable < connection->bodyLength) return;  // stalled: silent, connection kept open
  // Everything is out (or queued): close once the socket has written it.
  connection->socket->disconnectFromHost();
}

}  // namespace kvtest
