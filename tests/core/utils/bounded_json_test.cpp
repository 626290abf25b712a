/*
 * Tests the nesting limit for JSON, first on the parse functions and then through the readers that
 * take documents from disk, a server or the environment. The second part embeds 100 000 nested
 * arrays in an otherwise valid document, hands it to one reader after another and turns the
 * outcome into a string. A single loop compares these strings with the text expected for malformed
 * input. The cases share one fixture object, with its folder, log capture and HTTP client.
 */
#include "core/utils/bounded_json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "core/errors/exceptions.h"
#include "core/platform/preferences/preference_store.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/data/repositories/profile_repository_impl.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "support/event_loop.h"
#include "support/fake_http_client.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::FakeHttpClient;

// `depth` arrays, one inside the other.
std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJsonTest, ADocumentOneLevelBeyondTheLimitIsRefusedLikeMalformedText) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Nested objects around a single number; with a depth of 2 this would be {"a":{"a":1}}.
  const std::string objects128 = [] {
    std::string text;
    for (int i = 0; i < kMaxJsonNestingDepth; ++i) text += R"({"a":)";
    return text + "1" + std::string(kMaxJsonNestingDepth, '}');
  }();
  const Case cases[] = {
      {nestedArrays(kMaxJsonNestingDepth), true},
      {nestedArrays(kMaxJsonNestingDepth + 1), false},
      {objects128, true},
      {"[" + objects128 + "]", false},
      {R"({"a": [1, {"b": null}], "c": "[[[["})", true},
      {"{bad", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // The two functions report the same refusal differently: this one returns a discarded value,
    // while parseBoundedJson throws parse_error.
    EXPECT_EQ(!parseBoundedJsonOrDiscarded<nlohmann::ordered_json>(c.text).is_discarded(), c.accepted);
    if (c.accepted) {
      // Within the limit the result must equal that of the plain parser, so the check changes
      // nothing in the document.
      EXPECT_EQ(parseBoundedJson<nlohmann::json>(c.text), nlohmann::json::parse(c.text));
    } else {
      EXPECT_THROW(parseBoundedJson<nlohmann::json>(c.text), nlohmann::json::parse_error);
    }
  }
}

// Each reader given an otherwise valid document with one member nested 100 000 deep: none
// crashes, and each fails the way it fails for malformed text.
class DeeplyNestedDocumentTest : public ::testing::Test {
 public:
  void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper; the calling reader method goes on and then
    // reports its own failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // The names in the folder that start with `prefix`.
  QStringList entries(const QString& prefix) const { return QDir(folder.path()).entryList({prefix + "*"}); }

  std::string preferences(const QByteArray& deep) {
    const QString path = folder.filePath("prefs.json");
    write(path, R"({"selected_theme": "Ocean Blue", "deep": )" + deep + "}");
    PreferenceStore store(path);
    const auto loaded = store.load();
    // The theme itself is well formed, so its absence shows that nothing from a refused document
    // is kept.
    EXPECT_EQ(store.getString("selected_theme"), std::nullopt) << "the store starts empty";
    EXPECT_EQ(entries("prefs.json.corrupt-").size(), 1) << "the file is kept aside";
    EXPECT_TRUE(log.contains("Failed to read preferences " + path.toStdString()));
    return loaded.isLeft() ? loaded.leftValue().message : "loaded";
  }

  std::string profileStore(const QByteArray& deep) {
    const QString path = folder.filePath("profiles.json");
    write(path, R"({"CamA": {"DefaultProfile": 0, "profiles": [{"ProfileName": "P1"}]}, "deep": )" + deep + "}");
    ProfileRepositoryImpl repository(std::make_shared<ProfileLocalDataSourceImpl>([path] { return path; }));
    const auto read = kvtest::run(repository.getProfilesForCamera("CamA"));
    EXPECT_EQ(entries("profiles.json.corrupt-").size(), 1) << "the file is kept aside";
    // The first read reports the failure and moves the file aside. The second finds no file and
    // must succeed with no value, so a bad store does not block the repository for good.
    const auto next = kvtest::run(repository.getProfilesForCamera("CamA"));
    EXPECT_TRUE(next.isRight() && !next.rightValue()) << "the store starts empty";
    return read.isLeft() ? read.leftValue().message() : "read";
  }

  std::string profileImport(const QByteArray& deep) {
    const QString path = folder.filePath("import.json");
    write(path, R"({"CameraProfile": {"Framerate": 30, "Height": 720, "PixelFormat": "MJPG", "Width": 1280},
        "ControlMode": "ISP", "GenerateDate": "2025-03-04T09:05:07.250", "ProductName": "KV-0821-C12",
        "ProfileName": "Deep", "ProfileVersion": "2", "UID": "", "ISPProfiles": {}, "UVCProfiles": {},
        "Notes": )" +
                    deep + "}");
    // The import gets a store of its own, so a failure can come only from the imported file.
    const QString store = folder.filePath("import-store.json");
    ImportProfileUseCase import(std::make_shared<ProfileRepositoryImpl>(
        std::make_shared<ProfileLocalDataSourceImpl>([store] { return store; })));
    const auto imported = kvtest::run(import.call(path.toStdString(), "CamA"));
    return imported.isLeft() ? imported.leftValue().message() : "imported";
  }

  FirmwareRemoteDataSourceImpl::Options firmwareOptions() {
    FirmwareRemoteDataSourceImpl::Options options;
    options.client = client;
    options.serverUrl = [] { return std::string("https://download.example.test"); };
    // The recorded delays replace real waiting, so retries after a failed fetch do not slow the
    // test down.
    options.delay = delays.function();
    return options;
  }

  std::string serverCatalogue(const QByteArray& deep) {
    // Gives the same answer to repeated requests, so a retry meets the deep document again.
    client->always(FakeHttpClient::ok(
        R"({"series": {"S": {"interface": "USB", "firmware_list": "uvc_firmware", "modules": ["M-1"]}}, "deep": )" +
        deep + "}"));
    FirmwareRemoteDataSourceImpl source(firmwareOptions());
    const CameraModulesModel modules = kvtest::run(source.getCameraModules());
    EXPECT_TRUE(source.isOfflineMode()) << "the asset copy is used";
    // Series "S" exists only in the server's document, so it must not appear in the modules from
    // the asset copy.
    EXPECT_FALSE(modules.series.contains("S"));
    // The call itself succeeds through the asset copy, so the reason for the remote failure has to
    // be taken from the log.
    for (const auto& entry : log.entries()) {
      if (entry.message.rfind("Failed to fetch camera modules from remote", 0) == 0) return entry.message;
    }
    return "fetched";
  }

  std::string assetCatalogue(const QByteArray& deep) {
    write(folder.filePath(FirmwareRemoteDataSourceImpl::kCameraModulesAsset),
          R"({"series": {"S": {"interface": "USB", "firmware_list": "f", "modules": []}}, "deep": )" + deep + "}");
    FirmwareRemoteDataSourceImpl::Options options = firmwareOptions();
    // Points the offline copy at the test folder, where the deep document was just written.
    options.assetRoot = folder.path();
    FirmwareRemoteDataSourceImpl source(options);
    try {
      kvtest::run(source.getCameraModules());
    } catch (const ServerException& error) {
      // The exception has a general text for the user, while the log names the invalid JSON; both
      // are checked.
      EXPECT_TRUE(log.contains(
          "Failed to load camera modules from assets: ServerException: Invalid JSON format in camera modules"));
      return error.message();
    }
    return "loaded";
  }

  std::string versionFile(const QByteArray& deep) {
    client->always(FakeHttpClient::ok(R"({"latest_version": "26.1.0", "deep": )" + deep + "}"));
    AppUpdateRemoteDataSourceImpl::Options options;
    options.client = client;
    options.serverUrl = [] { return std::string("https://download.example.test"); };
    options.delay = delays.function();
    AppUpdateRemoteDataSourceImpl source(options);
    try {
      kvtest::run(source.checkLatestVersion("25.12.1"));
    } catch (const ServerException& error) {
      return error.message();
    }
    return "checked";
  }

  std::string standInCameraSet(const QByteArray& deep) {
    const QString path = folder.filePath("set.json");
    write(path, R"({"cameras": [{"name": "Deep Cam", "path": "/dev/video5", "header": {"deep": )" + deep + "}}]}");
    qputenv("KOVIRA_SIM_CONFIG", path.toUtf8());
    // The simulator reports an ignored configuration on stderr, so the capture has to start before
    // reset() reads the variable.
    testing::internal::CaptureStderr();
    kvtest::SimControl::instance().reset();
    const std::string said = testing::internal::GetCapturedStderr();
    qunsetenv("KOVIRA_SIM_CONFIG");
    EXPECT_EQ(kvtest::SimControl::instance().cameraCount(), 3) << "the default cameras are used";
    // The simulator is one shared instance. Resetting it again without the variable keeps this
    // test's configuration from reaching later ones.
    kvtest::SimControl::instance().reset();
    return said;
  }

 protected:
  QTemporaryDir folder;
  kvtest::LogCapture log;
  std::shared_ptr<FakeHttpClient> client = std::make_shared<FakeHttpClient>();
  kvtest::RecordedDelays delays;
};

TEST_F(DeeplyNestedDocumentTest, EveryReaderFailsAsForMalformedTextWithoutCrashing) {
  using Reader = std::string (DeeplyNestedDocumentTest::*)(const QByteArray&);
  struct Case {
    const char* reader;
    // A pointer to a member, so the table can list the reader methods; they are public because the
    // test body, a derived class, could not name protected ones through this class.
    Reader read;
    // Only the start of the text is compared, as the decoder's details may follow.
    std::string failure;
    bool namesTheCause;  // the reader's text carries the decoder's
  };
  const Case cases[] = {
      {"preferences", &DeeplyNestedDocumentTest::preferences, "Failed to read preferences ", true},
      {"profile store", &DeeplyNestedDocumentTest::profileStore, "Failed to read profiles: ", true},
      {"profile import", &DeeplyNestedDocumentTest::profileImport, "Invalid JSON format: ", true},
      {"camera modules from the server", &DeeplyNestedDocumentTest::serverCatalogue,
       "Failed to fetch camera modules from remote, trying offline mode: ServerException: Invalid JSON format in "
       "camera modules configuration. Please contact support if this issue persists. Details: ",
       true},
      {"camera modules from the assets", &DeeplyNestedDocumentTest::assetCatalogue,
       "Failed to load camera modules. Please check your internet connection or ensure offline firmware data is "
       "available.",
       false},
      {"version file", &DeeplyNestedDocumentTest::versionFile,
       "Data format error in app version check. Please contact support if this issue persists.", false},
      {"stand-in camera set", &DeeplyNestedDocumentTest::standInCameraSet,
       "kovirasdk simulator: KOVIRA_SIM_CONFIG " + folder.filePath("set.json").toStdString() +
           " ignored (nested deeper than 128 levels); using the default cameras",
       true},
  };
  const QByteArray deep = QByteArray::fromStdString(nestedArrays(100000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    // Entries of an earlier reader must not satisfy the log checks of this one.
    log.clear();
    // A reader that accepted the document returns a word such as "loaded" or "fetched", which does
    // not match the expected start.
    const std::string failure = (this->*c.read)(deep);
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    // Compared in both directions: where the cause is not expected, the depth message must be
    // absent from the reader's text.
    EXPECT_EQ(failure.find("deeper than 128 levels") != std::string::npos, c.namesTheCause) << failure;
  }
}

}  // namespace
}  // namespace kv
