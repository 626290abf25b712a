#pragma once

#include <QUrl>
#include <string>

namespace kv {

// The one rule for every address the application fetches from: the server setting, catalogue
// and version fetches, redirects and downloads. "https" with a host, or "http" only to a
// loopback host (127.0.0.0/8, ::1 or "localhost").
bool isAllowedRemoteUrl(const QUrl& url);
bool isAllowedRemoteUrl(const std::string& url);

}  // namespace kv
