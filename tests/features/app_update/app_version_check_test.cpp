/*
 * Checks the app version check from the bottom up: comparing versions, reading the version file,
 * then the use case over its repository and remote data source, and last the providers the UI
 * watches. A check first validates the running version, then fetches the file with up to three
 * attempts, and comes back as either an entity or a failure. Most of these tests answer requests
 * from a fake client and record the retry waits, so the number of attempts and the waits between
 * them can be checked exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors/exceptions.h"
#include "core/platform/state/provider.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/app_update/data/repositories/app_update_repository_impl.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/presentation/providers/app_update_providers.h"
#include "support/event_loop.h"
#include "support/fake_http_client.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"

namespace kv {
namespace {

using kvtest::FakeHttpClient;

TEST(AppVersionEntityTest, AnUpdateIsANewerAllIntegerVersion) {
  struct Case {
    const char* latest;
    bool update;
  };
  // Parts are compared as numbers, so 25.12.10 is newer than 25.12.1, and an extra part counts, as
  // in 25.12.1.1. A version with any part that is not an integer is never an update: 26.0.0-beta
  // is refused despite its 26.
  const Case cases[] = {{"25.12.10", true},     {"25.13", true},  {"26.0.0", true},   {"25.12.1.1", true},
                        {"25.12.1", false},     {"25.12", false}, {"25.12.0", false}, {"24.99.99", false},
                        {"26.0.0-beta", false}, {"", false}};
  for (const auto& c : cases) {
    const AppVersionEntity entity{"25.12.1", c.latest, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(entity.isUpdateAvailable(), c.update) << c.latest;
  }
}

TEST(AppVersionModelTest, ReadsTheVersionFileTolerantlyButNotWrongTypes) {
  // With no latest_version the running version is taken instead, so a file without it never offers
  // an update. A null download_url becomes an empty string, a single note becomes a list of one,
  // and unknown keys are ignored.
  const auto model = AppVersionModel::fromJson(
      json::parse(R"({"release_notes": "One line", "download_url": null, "file_size_bytes": 1234, "extra": 1})"),
      "25.12.1");
  EXPECT_EQ(model.latestVersion, "25.12.1");
  EXPECT_EQ(model.downloadUrl, "");
  EXPECT_EQ(model.releaseNotes, (std::vector<std::string>{"One line"}));
  EXPECT_EQ(model.fileSizeBytes, 1234);
  EXPECT_FALSE(model.toEntity().isUpdateAvailable());
  // Compared as text, so the order of the keys matters too, and absent values must be written as
  // null.
  EXPECT_EQ(model.toJson().dump(),
            R"({"current_version":"25.12.1","latest_version":"25.12.1","download_url":"",)"
            R"("update_url":null,"support_update_min_version":null,"release_notes":["One line"],)"
            R"("file_size_bytes":1234})");
  EXPECT_EQ(
      model.toString(),
      "AppVersionModel(currentVersion: 25.12.1, latestVersion: 25.12.1, downloadUrl: , isUpdateAvailable: false)");

  // Release notes of a wrong type are dropped, whereas a wrong type in the fields tried below
  // throws, even 1.5 for the file size.
  EXPECT_EQ(AppVersionModel::fromJson(json::parse(R"({"release_notes": 5})"), "1.0.0").releaseNotes, std::nullopt);
  EXPECT_EQ(AppVersionModel::fromJson(json::parse(R"({"release_notes": ["a", "b"]})"), "1.0.0").releaseNotes,
            (std::vector<std::string>{"a", "b"}));
  for (const char* bad : {R"({"latest_version": 26})", R"({"update_url": []})", R"({"file_size_bytes": "1"})",
                          R"({"file_size_bytes": 1.5})"}) {
    EXPECT_THROW(AppVersionModel::fromJson(json::parse(bad), "1.0.0"), std::runtime_error) << bad;
  }
}

// Builds the real use case, repository and data source, and replaces only the HTTP client, the
// server address and the delay. Every use case made in one test shares the same client and the
// same record of waits.
class AppVersionCheckTest : public ::testing::Test {
 protected:
  std::shared_ptr<CheckAppVersionUseCase> makeUseCase() {
    AppUpdateRemoteDataSourceImpl::Options options;
    options.client = client;
    options.serverUrl = [] { return std::string("https://download.example.test"); };
    options.delay = delays.function();
    auto source = std::make_shared<AppUpdateRemoteDataSourceImpl>(options);
    return std::make_shared<CheckAppVersionUseCase>(std::make_shared<AppUpdateRepositoryImpl>(source));
  }

  kvtest::LogCapture log;
  std::shared_ptr<FakeHttpClient> client = std::make_shared<FakeHttpClient>();
  kvtest::RecordedDelays delays;
};

TEST_F(AppVersionCheckTest, FetchesTheVersionFileWithItsHeaders) {
  client->always(FakeHttpClient::ok(R"({"latest_version": "25.12.10", "download_url": "https://h/app"})"));
  const auto result = kvtest::run(makeUseCase()->call({"25.12.1"}));
  ASSERT_TRUE(result.isRight());
  EXPECT_TRUE(result.rightValue().isUpdateAvailable());
  EXPECT_EQ(result.rightValue().toString(),
            "AppVersionEntity(currentVersion: 25.12.1, latestVersion: 25.12.10, downloadUrl: https://h/app, "
            "isUpdateAvailable: true)");
  const HttpRequest& request = client->requests().at(0);
  // The file's path is appended to the address from serverUrl. The headers below are compared as a
  // list, so their order counts.
  EXPECT_EQ(request.url.toString().toStdString(), "https://download.example.test/.koviraviewer/.version_info.json");
  EXPECT_EQ(request.headers, (std::vector<std::pair<QByteArray, QByteArray>>{{"Accept", "application/json"},
                                                                             {"User-Agent", "KoviraViewer/1.0"}}));
}

TEST_F(AppVersionCheckTest, FailuresComeAsServerFailuresAfterThreeAttempts) {
  struct Case {
    FakeHttpClient::Answer answer;
    const char* text;
  };
  // Text that is not JSON and a field of the wrong type end in the same message; a status of 500
  // and a timeout each have their own.
  const Case cases[] = {
      {FakeHttpClient::status(500), "Server error while fetching app version check. Please try again later."},
      {FakeHttpClient::ok("not json"),
       "Data format error in app version check. Please contact support if this issue "
       "persists."},
      {FakeHttpClient::ok(R"({"latest_version": 26})"),
       "Data format error in app version check. Please contact "
       "support if this issue persists."},
      {FakeHttpClient::error(HttpException::Kind::timeout, "Request timeout: no complete reply within 30000 ms"),
       "Connection timeout while fetching app version check. Please check your internet connection and try again."},
  };
  for (const auto& c : cases) {
    // The record is shared by all cases, so it is emptied for each one. Three attempts have two
    // waits between them, 2000 and then 3000, and even a malformed file is tried again.
    delays.waits->clear();
    client->always(c.answer);
    EXPECT_EQ(kvtest::run(makeUseCase()->call({"25.12.1"})).leftValue(), ServerFailure(c.text));
    EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{2000, 3000})) << c.text;
  }
}

TEST_F(AppVersionCheckTest, TheRunningVersionMustBeThreeNumbers) {
  // This is stricter than the rule for the latest version: 25.12 can be compared there but is
  // refused here. The request count of 0 shows that the check fails before anything is sent.
  for (const char* version : {"25.12", "25.12.1-beta", "v25.12.1", "25..1", ""}) {
    EXPECT_EQ(kvtest::run(makeUseCase()->call({version})).leftValue(),
              ValidationFailure(std::string("Invalid version format: ") + version));
  }
  EXPECT_EQ(client->requestCount(), 0);
}

TEST_F(AppVersionCheckTest, TheProviderRunsOnceWhenWatchedLogsFailuresAndRunsAgainOnRefresh) {
  client->always(FakeHttpClient::status(500));
  ProviderContainer container;
  auto useCase = makeUseCase();
  container.overrideProvider(checkAppVersionUseCaseProvider, [useCase](Ref&) { return useCase; });
  // A null use case is enough, since the test starts no download.
  container.overrideProvider(downloadAppUpdateUseCaseProvider,
                             [](Ref&) { return std::shared_ptr<DownloadAppUpdateUseCase>(); });

  // Listening is what starts the check, and it keeps the state watched until the test ends.
  auto watch = container.listen<AppUpdateUIState>(appUpdateUIStateProvider,
                                                  [](const AppUpdateUIState&, const AppUpdateUIState&) {});
  auto version = [&] { return container.read(refreshableAppVersionProvider)->state(); };
  ASSERT_TRUE(kvtest::waitUntil([&] { return !version().isLoading(); }));
  // A failed check ends as data without a version, not as an error, so the UI simply sees no
  // update. The failure is logged once for the whole check, not once per attempt.
  EXPECT_EQ(version(), AppVersionValue::data(std::nullopt));
  EXPECT_EQ(client->requestCount(), 3);
  EXPECT_EQ(delays.recorded(), (std::vector<int64_t>{2000, 3000}));
  EXPECT_EQ(log.messages("RefreshableAppVersionProvider"), (std::vector<std::string>{"Failed to check app version"}));
  EXPECT_EQ(container.read(appUpdateProvider)->state(), AppUpdateEntity{});

  // Watching again does not fetch again; a refresh does.
  container.read(appUpdateUIStateProvider);
  EXPECT_EQ(client->requestCount(), 3);
  client->always(FakeHttpClient::ok(R"({"latest_version": "26.1.0"})"));
  container.read(appVersionRefreshProvider)->refresh();
  // After the failure the state already holds data, though empty, so waiting only for loading to
  // end could pass before the refresh has done anything. The new answer succeeds at the first
  // attempt, which makes 3 + 1 = 4 requests.
  ASSERT_TRUE(kvtest::waitUntil([&] { return version().hasData() && version().value().has_value(); }));
  EXPECT_TRUE(version().value()->isUpdateAvailable());
  EXPECT_EQ(client->requestCount(), 4);
}

TEST_F(AppVersionCheckTest, ASourceThatGoesAwayEndsARunningCheckAtOnce) {
  // The temporary server is gone at the end of this statement, so its address refuses connections.
  const std::string closed = kvtest::LocalHttpServer().url();
  AppUpdateRemoteDataSourceImpl::Options options;
  options.serverUrl = [closed] { return closed; };
  // The only owner, so the reset below really destroys the source while the check is waiting. No
  // client or delay is set here, so the source uses its own.
  auto source = std::make_unique<AppUpdateRemoteDataSourceImpl>(options);
  std::optional<AppVersionModel> value;
  std::exception_ptr error;
  bool done = false;
  auto watching =
      kvtest::detail::capture<AppVersionModel>(source->checkLatestVersion("25.12.1"), &value, &error, &done);
  // The first attempt was refused; the check waits to try again.
  ASSERT_TRUE(kvtest::waitUntil([&] { return log.contains("Fetching the version file from " + closed); }, 10000));
  // The check must still be running here, or the reset would prove nothing.
  ASSERT_FALSE(done);

  source.reset();
  // No event loop turn lies between the reset and this line, so the check must have ended during
  // the destruction itself.
  ASSERT_TRUE(done) << "ended with the source, not by a later timer";
  ASSERT_TRUE(error);
  try {
    // An exception of any other type is not caught below and fails the test.
    std::rethrow_exception(error);
  } catch (const ServerException& raised) {
    EXPECT_EQ(raised.message(), "The app version check was cancelled");
  }
}

}  // namespace
}  // namespace kv
