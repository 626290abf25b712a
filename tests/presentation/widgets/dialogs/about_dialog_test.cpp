/*
 * Opens the About dialog over a simulated SDK and a scripted HTTP client. Opening asks two
 * separate questions: the SDK version, whose row goes from a loading text to the answer or a
 * fallback, and the newest app version, whose outcome must leave the dialog's text alone. The
 * version check runs through the actual data source, repository and use case, with only the
 * client, server address and delays replaced.
 */
#include "presentation/widgets/dialogs/about_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "core/platform/channel/method_channel.h"
#include "core/widgets/svg_helper.h"
#include "dialog_test_support.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/app_update/data/repositories/app_update_repository_impl.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/presentation/providers/app_update_providers.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/fake_http_client.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::SimControl;

class AboutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChannelRegistry::instance().removeHandler("kovirasdk");
    // The simulator is shared by the whole process. Calls and faults of an earlier test are
    // dropped here, because the tests count calls.
    SimControl::instance().reset();
    SimControl::instance().clearFaults();
    SimControl::instance().clearCallLog();
    // The version check asks a scripted client, never the maker's server.
    AppUpdateRemoteDataSourceImpl::Options options;
    options.client = client;
    options.serverUrl = [] { return std::string("https://download.example.test"); };
    options.delay = delays.function();
    auto useCase = std::make_shared<CheckAppVersionUseCase>(
        std::make_shared<AppUpdateRepositoryImpl>(std::make_shared<AppUpdateRemoteDataSourceImpl>(options)));
    // The lambda holds its own shared pointer, which keeps the use case alive for as long as the
    // container may ask for it.
    root.container().overrideProvider(checkAppVersionUseCaseProvider, [useCase](Ref&) { return useCase; });
    root.container().overrideProvider(downloadAppUpdateUseCaseProvider,
                                      [](Ref&) { return std::shared_ptr<DownloadAppUpdateUseCase>(); });
    window.resize(1400, 900);
    window.show();
  }
  void TearDown() override { SimControl::instance().clearFaults(); }

  AppVersionValue latestVersion() { return root.container().read(refreshableAppVersionProvider)->state(); }

  kvtest::LogCapture log;
  std::shared_ptr<kvtest::FakeHttpClient> client = std::make_shared<kvtest::FakeHttpClient>();
  kvtest::RecordedDelays delays;
  kvtest::RootScope root;
  QWidget window;
};

TEST_F(AboutDialogTest, ShowsLoadingWhileTheSdkIsAskedAtEveryOpening) {
  // The late answer leaves time to see the loading text; an immediate one could replace it before
  // the check.
  SimControl::instance().answerLate("getKoviraSDKVersion", 300);
  for (int opening = 1; opening <= 2; ++opening) {
    auto* dialog = new AboutDialog(&window);
    // The pointer turns null when the dialog is deleted. A click outside has to do that, so this
    // test has no delete of its own.
    QPointer<AboutDialog> watched(dialog);
    dialog->open();
    EXPECT_EQ(dialog->titleLabel()->text(), "About");
    EXPECT_EQ(dialog->versionLabel()->text(), "Version: 25.12.1");
    EXPECT_EQ(dialog->sdkLabel()->text(), "KoviraSDK: Loading...");
    EXPECT_EQ(dialog->panel()->size(), QSize(661, 380));
    auto* logo = dynamic_cast<SvgIconWidget*>(dialog->logo());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->view().color(), std::optional<QColor>(QColor::fromRgba(0xFF003A66)));
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->sdkLabel()->text() != "KoviraSDK: Loading..."; }));
    EXPECT_EQ(dialog->sdkLabel()->text(), "KoviraSDK: 2.8.4");  // the simulated SDK's version
    // The count grows with each opening, which shows that the SDK is asked again and no earlier
    // answer is reused.
    EXPECT_EQ(SimControl::instance().callsOf("getKoviraSDKVersion").size(), static_cast<size_t>(opening));
    kvtest::clickOutside(dialog);
    ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  }
}

TEST_F(AboutDialogTest, ASilentSdkShowsTheFallback) {
  SimControl::instance().errorOperation("getKoviraSDKVersion", "E", "broken");
  auto* dialog = new AboutDialog(&window);
  dialog->open();
  // After a failed call the row shows 25.12.1, the same number as the app's own version row.
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->sdkLabel()->text() == "KoviraSDK: 25.12.1"; }));
  delete dialog;
}

TEST_F(AboutDialogTest, OpeningStartsTheVersionCheckOnceAndItsOutcomeLeavesTheRowAsItIs) {
  client->always(kvtest::FakeHttpClient::ok(R"({"latest_version": "26.1.0"})"));
  auto* dialog = new AboutDialog(&window);
  dialog->open();
  // Only the dialog watches: the check must come from it, before anything here reads the value.
  ASSERT_TRUE(kvtest::waitUntil([&] { return client->requestCount() == 1; }));
  ASSERT_TRUE(kvtest::waitUntil([&] { return latestVersion().hasData(); }));
  ASSERT_TRUE(latestVersion().value().has_value());
  // The answer 26.1.0 is newer than 25.12.1, so an update is known, yet the version row below
  // stays as it was.
  EXPECT_TRUE(latestVersion().value()->isUpdateAvailable());
  EXPECT_EQ(client->requestCount(), 1);
  EXPECT_EQ(client->requests()[0].url.path().toStdString(), "/.koviraviewer/.version_info.json");
  EXPECT_EQ(dialog->versionLabel()->text(), "Version: 25.12.1");
  delete dialog;

  // A second opening keeps the answer; a failed check after a refresh changes nothing shown.
  client->always(kvtest::FakeHttpClient::status(500));
  dialog = new AboutDialog(&window);
  dialog->open();
  EXPECT_EQ(client->requestCount(), 1);
  root.container().read(appVersionRefreshProvider)->refresh();
  // One request came from the first opening, and the refresh makes three attempts against status
  // 500, which gives 4. The state is tested too, since the last request is counted before its
  // outcome is stored.
  ASSERT_TRUE(kvtest::waitUntil([&] { return client->requestCount() == 4 && latestVersion().hasData(); }));
  // A failed check ends as data without a version, not as an error, and three failed attempts
  // leave a single log message.
  EXPECT_EQ(latestVersion(), AppVersionValue::data(std::nullopt));
  EXPECT_EQ(log.messages("RefreshableAppVersionProvider"), (std::vector<std::string>{"Failed to check app version"}));
  EXPECT_EQ(dialog->versionLabel()->text(), "Version: 25.12.1");
  EXPECT_TRUE(dialog->isVisible());
  delete dialog;
}

}  // namespace
}  // namespace kv
