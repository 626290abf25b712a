#pragma once

#include <string>

#include "core/services/preference_store_opener.h"

namespace kv {

// The address of the maker's download server: the environment variable KOVIRA_DOWNLOAD_SERVER
// when set, else the preference "download_server_url", else "https://download.kovira.com".
// A trailing "/" is dropped. The value is used only when it passes isAllowedRemoteUrl.
class DownloadServerSettings {
 public:
  static constexpr const char* kPreferenceKey = "download_server_url";
  static constexpr const char* kEnvironmentVariable = "KOVIRA_DOWNLOAD_SERVER";
  static constexpr const char* kDefaultServerUrl = "https://download.kovira.com";

  // A store that cannot be opened, or a value that is no text, counts as no preference.
  static std::string serverUrl(const PreferenceStoreOpener& openStore = defaultPreferenceStoreOpener());
};

}  // namespace kv
