#include "support/local_requests_only.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>
#include <stdexcept>

#include "core/services/download_server_settings.h"
#include "core/services/remote_url_policy.h"

namespace kvtest {

namespace {

struct GuardState {
  std::string refusingServerUrl;
  std::vector<std::string> refusedHosts;
  int seenRequests = 0;
};

GuardState& state() {
  static auto* kept = new GuardState();
  return *kept;
}

bool isOnThisMachine(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

// A loopback port that is bound for the life of the process but never listens: a connection to it
// is refused at once, and no other program can take it meanwhile. Processes the tests start
// inherit the address, not the socket.
std::string refusingLoopbackUrl() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) throw std::runtime_error("no socket for the refusing download server");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(socketFd);
    throw std::runtime_error("no loopback port for the refusing download server");
  }
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

void LocalRequestsOnly::install() {
  if (qEnvironmentVariableIsEmpty(kv::DownloadServerSettings::kEnvironmentVariable)) {
    state().refusingServerUrl = refusingLoopbackUrl();
    qputenv(kv::DownloadServerSettings::kEnvironmentVariable, QByteArray::fromStdString(state().refusingServerUrl));
  }
  kv::setRemoteRequestGuard([](const QUrl& url) {
    ++state().seenRequests;
    if (isOnThisMachine(url.host())) return true;
    state().refusedHosts.push_back(url.host().toStdString());
    return false;
  });
}

std::string LocalRequestsOnly::refusingServerUrl() { return state().refusingServerUrl; }

std::vector<std::string> LocalRequestsOnly::refusedHosts() { return state().refusedHosts; }

int LocalRequestsOnly::seenRequests() { return state().seenRequests; }

}  // namespace kvtest
