#include "core/services/download_server_settings.h"

#include <QByteArray>
#include <QtGlobal>
#include <optional>

#include "core/platform/preferences/preference_store.h"

namespace kv {

namespace {

std::optional<std::string> storedServerUrl(const PreferenceStoreOpener& openStore) {
  try {
    auto store = openStore ? openStore() : nullptr;
    if (!store) return std::nullopt;
    return store->getString(DownloadServerSettings::kPreferenceKey);
  } catch (...) {
    return std::nullopt;
  }
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string DownloadServerSettings::serverUrl(const PreferenceStoreOpener& openStore) {
  const QByteArray fromEnvironment = qgetenv(kEnvironmentVariable);
  if (!fromEnvironment.isEmpty()) return withoutTrailingSlash(fromEnvironment.toStdString());
  if (auto stored = storedServerUrl(openStore); stored && !stored->empty()) return withoutTrailingSlash(*stored);
  return kDefaultServerUrl;
}

}  // namespace kv
