#include "core/services/remote_url_policy.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "core/platform/preferences/preference_store.h"
#include "core/services/download_server_settings.h"
#include "support/event_loop.h"

namespace kv {
namespace {

TEST(RemoteUrlPolicyTest, AllowsHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://download.kovira.com/.koviraviewer/.firmware_list.json", true},
      {"HTTPS://Download.Kovira.com/x", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://127.45.6.7/x", true},
      {"http://[::1]:8080/x", true},
      {"http://localhost/x", true},
      {"http://example.com/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://localhost.example.com/x", false},
      {"http://128.0.0.1/x", false},
      {"ftp://h/x", false},
      {"file:///x.img", false},
      {"https://", false},
      {"firmware.img", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAllowedRemoteUrl(std::string(c.url)), c.allowed) << c.url;
}

class DownloadServerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = qgetenv(DownloadServerSettings::kEnvironmentVariable);
    qunsetenv(DownloadServerSettings::kEnvironmentVariable);
    store = std::make_shared<PreferenceStore>(folder.path() + "/prefs.json");
  }
  void TearDown() override {
    if (saved.isEmpty()) {
      qunsetenv(DownloadServerSettings::kEnvironmentVariable);
    } else {
      qputenv(DownloadServerSettings::kEnvironmentVariable, saved);
    }
  }
  std::string serverUrl() {
    return DownloadServerSettings::serverUrl([this] { return store; });
  }

  QByteArray saved;
  QTemporaryDir folder;
  std::shared_ptr<PreferenceStore> store;
};

TEST_F(DownloadServerSettingsTest, EnvironmentBeatsPreferenceWhichBeatsTheDefault) {
  EXPECT_EQ(serverUrl(), "https://download.kovira.com");
  kvtest::run(store->setString("download_server_url", "https://mirror.example.org/"));
  EXPECT_EQ(serverUrl(), "https://mirror.example.org");
  qputenv("KOVIRA_DOWNLOAD_SERVER", "http://127.0.0.1:9000");
  EXPECT_EQ(serverUrl(), "http://127.0.0.1:9000");
}

TEST_F(DownloadServerSettingsTest, AStoreThatCannotBeOpenedGivesTheDefault) {
  EXPECT_EQ(
      DownloadServerSettings::serverUrl([]() -> std::shared_ptr<PreferenceStore> { throw std::runtime_error("x"); }),
      "https://download.kovira.com");
}

}  // namespace
}  // namespace kv
