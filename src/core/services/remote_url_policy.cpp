#include "core/services/remote_url_policy.h"

#include <QHostAddress>

namespace kv {

namespace {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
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

}  // namespace kv
