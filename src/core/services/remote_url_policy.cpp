/*
 * Decides by scheme and host which addresses may be fetched, and pairs that rule with a
 * replaceable process-wide guard for the transport.
 */
#include "core/services/remote_url_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kv {

namespace {

// QUrl gives an IPv4 host in dotted-decimal form and an IPv6 host without brackets.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QByteArray text = host.toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

RemoteRequestGuard& requestGuard() {
  static RemoteRequestGuard guard;
  return guard;
}

}  // namespace

bool isAllowedRemoteUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isAllowedRemoteUrl(const std::string& url) {
  return isAllowedRemoteUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

void setRemoteRequestGuard(RemoteRequestGuard guard) { requestGuard() = std::move(guard); }

RemoteUrlChecks remoteUrlChecks() {
  return RemoteUrlChecks{[](const QUrl& url) { return isAllowedRemoteUrl(url); },
                         [](const QUrl& url) {
                           // The guard is looked up at each check, so one set later also applies
                           // to checks already handed out.
                           const RemoteRequestGuard& guard = requestGuard();
                           return !guard || guard(url);
                         }};
}

}  // namespace kv
