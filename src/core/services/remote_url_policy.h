#pragma once

#include <QUrl>
#include <functional>
#include <string>

namespace kv {

// What the HTTP transport asks of every address before it requests it or follows a redirect to it.
struct RemoteUrlChecks {
  // The remote URL rule below.
  std::function<bool(const QUrl&)> isAllowed;
  // Sees each address that passed the rule; false refuses it. Empty: none.
  std::function<bool(const QUrl&)> guard;
};

// The one rule for every address the application fetches from: the server setting, catalogue
// and version fetches, redirects and downloads. "https" with a host, or "http" only to a
// loopback host (127.0.0.0/8, ::1 or "localhost").
bool isAllowedRemoteUrl(const QUrl& url);
bool isAllowedRemoteUrl(const std::string& url);

// Sees the address of every request and redirect that passed the rule, before it is sent or
// followed; false refuses it (nothing is sent). For tests; none by default.
using RemoteRequestGuard = std::function<bool(const QUrl&)>;
void setRemoteRequestGuard(RemoteRequestGuard guard);

// The rule and the guard, as the HTTP transport asks them.
RemoteUrlChecks remoteUrlChecks();

}  // namespace kv
