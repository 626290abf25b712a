/*
 * Checks importing, exporting and the thin store use cases against a real store file, including
 * file systems that stop answering. Refused imports are judged twice, by the failure message and
 * by the store's bytes, which must stay as they were. The tests with a held file system follow a
 * fixed course: start the work, wait until it is held, expire it, check the failure, then release
 * it where late effects matter. Such work is started without waiting for its result, since it
 * cannot finish while it is held.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QThreadPool>

#include "core/platform/file_work_pool.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "profile_test_support.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/hostile_files.h"
#include "support/started_task.h"

namespace {

using kv::ProfileFailure;
using kvtest::Json;
using kvtest::run;

class ProfileUseCasesTest : public kvtest::ProfileStoreFixture {
 protected:
  void SetUp() override {
    ProfileStoreFixture::SetUp();
    // The base SetUp has to run first, because it creates the repository that the importer takes.
    importer = std::make_unique<kv::ImportProfileUseCase>(repository);
  }
  // Each call overwrites the same import.json, so only the latest content can be imported. The
  // file is closed when the function returns, which flushes the bytes before a caller opens the
  // path.
  std::string importFile(const QByteArray& bytes) {
    const QString file = folder.filePath("import.json");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    return file.toStdString();
  }
  // Sends the document through a real file, so reading and parsing are tested together with the
  // field checks.
  kv::Result<kv::CameraProfileEntity> import(const Json& json) {
    return run(importer->call(importFile(QByteArray::fromStdString(json.dump(2))), "CamA"));
  }

  std::unique_ptr<kv::ImportProfileUseCase> importer;
  kv::ExportProfileUseCase exporter;
  // Serves as the accepted starting document. Tests copy it and change the copy, so a refusal can
  // be traced to that one edit.
  const Json valid = kv::ProfileModel::fromEntity(kvtest::savedProfile("Night")).toJson();
};

// Each case spoils a valid document, and the message shows which check stopped it. A document with
// several faults reports the one that is checked first.
TEST_F(ProfileUseCasesTest, ImportChecksTheFileStrictlyInOrder) {
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  // Adding a profile first makes the store file exist, so the later comparison covers existing
  // content and not just a missing file.
  const QByteArray store = fileBytes();
  using Edit = std::function<void(Json&)>;
  struct Case {
    const char* name;
    Edit edit;
    const char* message;  // the whole text, or its start when it ends with ": "
  };
  // The first two cases fix an order: without UID alone the message names UID, but without both
  // fields it names CameraProfile. The last three expect only a prefix, because the rest of the
  // text is the detail of the underlying error.
  const Case cases[] = {
      {"no UID", [](Json& j) { j.erase("UID"); }, "Missing required field: UID"},
      {"no CameraProfile and no UID", [](Json& j) { j.erase("UID"), j.erase("CameraProfile"); },
       "Missing required field: CameraProfile"},
      {"CameraProfile null", [](Json& j) { j["CameraProfile"] = nullptr; }, "CameraProfile must be an object"},
      {"CameraProfile text", [](Json& j) { j["CameraProfile"] = "1080p"; }, "CameraProfile must be an object"},
      {"CameraProfile array", [](Json& j) { j["CameraProfile"] = Json::array(); }, "CameraProfile must be an object"},
      {"FPS",
       [](Json& j) {
         // This replaces the whole object, so Framerate, Width and the other fields are missing
         // too. The hint about the wrong name must win over the message for a missing field.
         j["CameraProfile"] = {{"FPS", 30}};
       },
       "Invalid field name: use \"Framerate\" instead of \"FPS\""},
      {"no Width", [](Json& j) { j["CameraProfile"].erase("Width"); }, "Missing CameraProfile field: Width"},
      {"isp", [](Json& j) { j["ControlMode"] = "isp"; }, "ControlMode must be either \"ISP\" or \"UVC\""},
      {"mode null", [](Json& j) { j["ControlMode"] = nullptr; }, "ControlMode must be either \"ISP\" or \"UVC\""},
      {"ISPProfiles null", [](Json& j) { j["ISPProfiles"] = nullptr; }, "ISPProfiles must be an object"},
      {"UVCProfiles array", [](Json& j) { j["UVCProfiles"] = Json::array(); }, "UVCProfiles must be an object"},
      {"Framerate text", [](Json& j) { j["CameraProfile"]["Framerate"] = "30"; }, "Failed to parse profile: "},
      {"real value", [](Json& j) { j["ISPProfiles"]["Zoom"] = 1.5; }, "Failed to parse profile: "},
      {"name number", [](Json& j) { j["ProfileName"] = 7; }, "Failed to import profile: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one edit from leaking into the next.
    Json json = valid;
    c.edit(json);
    auto result = import(json);
    ASSERT_TRUE(result.isLeft());
    const std::string expected = c.message;
    const std::string message = result.leftValue().message();
    if (expected.ends_with(": ")) {
      // rfind with position 0 can match only at the start, so a result of 0 means the message
      // begins with the expected text.
      EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
      // The prefix alone is not enough; some detail must follow it.
      EXPECT_GT(message.size(), expected.size());
    } else {
      EXPECT_EQ(message, expected);
    }
    EXPECT_EQ(fileBytes(), store);
  }
}

// A path with no file gets its own message, while content that is not a JSON object shares one
// prefix. The array parses as JSON and is still refused in the same way as the object that breaks
// off after its key.
TEST_F(ProfileUseCasesTest, ImportRefusesFilesThatAreNoProfileObject) {
  const auto missing = run(importer->call(folder.filePath("absent.json").toStdString(), "CamA"));
  EXPECT_EQ(missing.leftValue(),
            ProfileFailure("File does not exist: " + folder.filePath("absent.json").toStdString()));
  for (const QByteArray& bytes : {QByteArray("[1, 2]"), QByteArray("{\"CameraProfile\":"), QByteArray("")}) {
    SCOPED_TRACE(bytes.toStdString());
    const std::string message = run(importer->call(importFile(bytes), "CamA")).leftValue().message();
    EXPECT_EQ(message.rfind("Invalid JSON format: ", 0), 0u) << message;
  }
  // No profile is added in this test, so the marker from fileBytes shows that the refusals did not
  // even create a store.
  EXPECT_EQ(fileBytes(), "<missing>") << "nothing was written";
}

TEST_F(ProfileUseCasesTest, ImportRefusesFilesThatAreNoDocumentAndStoresNothing) {
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  const QByteArray store = fileBytes();
  // Declared outside the loop so that the pipes and their writers put here stay alive until every
  // file has been tried.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  for (const kvtest::HostileFile& file : kvtest::makeHostileFiles(folder.path(), "json", fifos)) {
    SCOPED_TRACE(file.what);
    const auto result = run(importer->call(file.path.toStdString(), "CamA"));
    ASSERT_TRUE(result.isLeft());
    // The refusal text comes with each file, so the test checks the exact reason and not only that
    // the import failed.
    EXPECT_EQ(result.leftValue(), ProfileFailure("Failed to import profile: " + file.refusal));
    EXPECT_EQ(fileBytes(), store);
  }
}

TEST_F(ProfileUseCasesTest, ImportAppendsTheProfileAndSelectsIt) {
  Json unnamed = valid;
  // A null name is accepted and replaced by a default, whereas a number as name is refused in the
  // strict test above.
  unnamed["ProfileName"] = nullptr;
  // An empty object still counts as a set of values: the import yields a default-constructed ISP
  // entity, not an absent one.
  unnamed["ISPProfiles"] = Json::object();
  auto set = import(unnamed);
  ASSERT_TRUE(set.isRight()) << set.leftValue().message();
  EXPECT_EQ(set.rightValue().profileNames(), std::vector<std::string>{"Imported Profile"});
  // The selection moves to the appended profile: index 0 after the first import, index 1 after the
  // second.
  EXPECT_EQ(set.rightValue().defaultProfileIndex, 0);
  const kv::ProfileSettingsEntity& settings = *set.rightValue().profiles[0].settings;
  EXPECT_EQ(settings.ispProfiles, kv::IspProfileSettingsEntity{});
  EXPECT_EQ(settings.productName, "KV-0821-C12") << "kept, not compared with the camera";

  set = import(valid);
  EXPECT_EQ(set.rightValue().profileNames(), (std::vector<std::string>{"Imported Profile", "Night"}));
  EXPECT_EQ(set.rightValue().defaultProfileIndex, 1);
}

TEST_F(ProfileUseCasesTest, ExportThenImportGivesAnEqualProfile) {
  const kv::ProfileEntity profile = kvtest::savedProfile("Night");
  const std::string file = folder.filePath("night.json").toStdString();
  // Used here only to leave old content at import.json, so that the first export has to replace a
  // file and the second has to create one.
  importFile("old content, replaced");
  ASSERT_TRUE(run(exporter.call(profile, folder.filePath("import.json").toStdString())).isRight());
  ASSERT_TRUE(run(exporter.call(profile, file)).isRight());

  QFile written(QString::fromStdString(file));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray bytes = written.readAll();
  // The export must match the model's JSON byte for byte, with an indent of two spaces and no
  // newline at the end.
  EXPECT_EQ(bytes.toStdString(), kv::ProfileModel::fromEntity(profile).toJson().dump(2));
  EXPECT_TRUE(bytes.startsWith("{\n  \"CameraProfile\": {\n    \"Framerate\": 30,"));
  EXPECT_FALSE(bytes.endsWith("\n"));

  auto imported = run(importer->call(file, "CamA"));
  ASSERT_TRUE(imported.isRight()) << imported.leftValue().message();
  EXPECT_EQ(imported.rightValue().profiles.at(0), profile);
  // Both imports go into the same camera's set, so the replaced file's profile lands at index 1
  // behind the first one. Equality there shows that nothing of the old content survived.
  auto replaced = run(importer->call(folder.filePath("import.json").toStdString(), "CamA"));
  EXPECT_EQ(replaced.rightValue().profiles.at(1), profile);
}

TEST_F(ProfileUseCasesTest, ExportRefusesUnsavedProfilesAndMissingFolders) {
  const std::string file = folder.filePath("never.json").toStdString();
  // A profile that has only a name carries no settings. It is refused before the target is
  // created, which the existence check below confirms.
  EXPECT_EQ(run(exporter.call({.profileName = "Profile_1"}, file)).leftValue(),
            ProfileFailure("Cannot export profile without settings"));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file)));
  // The folders no and such do not exist, and the export reports that instead of creating them.
  const auto noFolder = run(exporter.call(kvtest::savedProfile("P"), folder.filePath("no/such/p.json").toStdString()));
  EXPECT_EQ(noFolder.leftValue().message().rfind("Failed to export profile: ", 0), 0u)
      << noFolder.leftValue().message();
}

TEST_F(ProfileUseCasesTest, ExportToAPlaceThatDoesNotAnswerIsWrittenOffTheWindowThreadAndFailsNamingIt) {
  const QString file = folder.filePath("mount/night.json");
  // File work below mount is held from here on, so the export stays pending until it is expired.
  kvtest::HeldFileSystem held({folder.filePath("mount")});
  kvtest::StartedTask<kv::Result<kv::Unit>> exporting(exporter.call(kvtest::savedProfile("Night"), file.toStdString()));
  // Expiring before the work is held would test nothing, so the test first waits until exactly one
  // piece of work has arrived.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  // Stands in for the 10 s limit, so the test gets the timeout failure without waiting that long.
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(exporting.waitDone());
  EXPECT_EQ(exporting.value().leftValue(), ProfileFailure("Failed to export profile: " + file.toStdString() +
                                                          ": the file system did not answer within 10 s"));
}

// Two exports go to one path with different profiles, so the final bytes tell which one won. The
// first is reported as failed while its write is still held; when that write resumes, it must not
// replace the second one's file.
TEST_F(ProfileUseCasesTest, AnExportCalledFailedNeverLandsOverTheOneCalledDoneAfterIt) {
  const QString mount = folder.filePath("mount");
  ASSERT_TRUE(QDir().mkpath(mount));
  const QString file = mount + "/Profile_1.json";
  // Only the write step is held, so the first export gets through its earlier steps and stops just
  // before its content would land.
  kvtest::HeldFileSystem held({mount}, kv::FileWorkStep::write);
  kvtest::StartedTask<kv::Result<kv::Unit>> first(exporter.call(kvtest::savedProfile("Profile_1"), file.toStdString()));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(first.waitDone());
  EXPECT_EQ(first.value().leftValue(), ProfileFailure("Failed to export profile: " + file.toStdString() +
                                                      ": the file system did not answer within 10 s"));

  // The next export under the same name is answered at once and done; then the held one answers.
  held.stopHoldingNew();
  ASSERT_TRUE(run(exporter.call(kvtest::savedProfile("Profile_2"), file.toStdString())).isRight());
  held.release();
  // The held write has to end before the file is read; otherwise it could still change the file
  // after the check.
  ASSERT_TRUE(kvtest::waitUntil([] { return kv::stuckFileWorkCount() == 0; }));
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll().toStdString(),
            kv::ProfileModel::fromEntity(kvtest::savedProfile("Profile_2")).toJson().dump(2));
  // Hidden files are listed too, so a temporary file left behind by either export would fail the
  // test.
  EXPECT_EQ(QDir(mount).entryList(QDir::Files | QDir::Hidden), QStringList{"Profile_1.json"});
}

// The calls build on each other through the one store, so their order matters: the profile at
// index 1 must be renamed to Night before SaveProfile can find it by that name.
TEST_F(ProfileUseCasesTest, TheThinUseCasesForwardToTheStore) {
  // A camera without stored profiles is a success holding no set, not a failure.
  EXPECT_EQ(run(kv::GetProfiles(repository).call("CamA")).rightValue(), std::nullopt);
  EXPECT_EQ(run(kv::AddProfile(repository).call("CamA")).rightValue().profileNames(),
            std::vector<std::string>{"Profile_1"});
  ASSERT_TRUE(run(kv::AddProfile(repository).call("CamA")).isRight());
  EXPECT_EQ(run(kv::ActivateProfile(repository).call("CamA", 0)).rightValue().defaultProfileIndex, 0);
  EXPECT_EQ(run(kv::UpdateProfile(repository).call("CamA", 1, "Night")).rightValue().profileNames(),
            (std::vector<std::string>{"Profile_1", "Night"}));
  EXPECT_EQ(run(kv::SaveProfile(repository).call("CamA", kvtest::savedProfile("Night"))).rightValue().profiles[1],
            kvtest::savedProfile("Night"));
  // Deleting index 0 moves Night down to it. The refused delete at index 5 must leave that list
  // alone, which the last read confirms.
  EXPECT_EQ(run(kv::DeleteProfile(repository).call("CamA", 0)).rightValue().profileNames(),
            std::vector<std::string>{"Night"});
  EXPECT_EQ(run(kv::DeleteProfile(repository).call("CamA", 5)).leftValue(), ProfileFailure("Invalid profile index: 5"));
  EXPECT_EQ(run(kv::GetProfiles(repository).call("CamA")).rightValue()->profileNames(),
            std::vector<std::string>{"Night"});
}

// The imports occupy every thread of the file work pool. They must still fail by name, and a
// directory listing elsewhere must still finish.
TEST_F(ProfileUseCasesTest, ImportsOnAFileSystemThatDoesNotAnswerFailNamingTheFileAndLeaveThePickerListing) {
  const QString mount = folder.filePath("mount");
  kvtest::HeldFileSystem held({mount});
  // As many imports as the file work pool has threads of its own: each holds one.
  const int threads = kv::fileWorkPool()->maxThreadCount();
  // Each task sits behind a pointer, so it keeps its address while the vector grows.
  std::vector<std::unique_ptr<kvtest::StartedTask<kv::Result<kv::CameraProfileEntity>>>> imports;
  for (int i = 0; i < threads; ++i) {
    const std::string file = (mount + "/profile_" + QString::number(i) + ".json").toStdString();
    imports.push_back(
        std::make_unique<kvtest::StartedTask<kv::Result<kv::CameraProfileEntity>>>(importer->call(file, "CamA")));
  }
  // Waiting for all of them ensures that no pool thread is free when the listing starts.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == threads; }));
  kv::expireFileWorkForTesting();
  for (int i = 0; i < threads; ++i) {
    ASSERT_TRUE(imports[static_cast<size_t>(i)]->waitDone());
    EXPECT_EQ(imports[static_cast<size_t>(i)]->value().leftValue(),
              ProfileFailure("Failed to import profile: " + mount.toStdString() + "/profile_" + std::to_string(i) +
                             ".json: the file system did not answer within 10 s"));
  }

  // The picker lists another folder while the imports' threads still wait.
  kv::DirectoryNavigationUseCase navigation;
  kvtest::StartedTask<kv::Result<std::vector<kv::DirectoryItem>>> listing(
      navigation.listDirectoriesAndFiles(folder.path()));
  ASSERT_TRUE(listing.waitDone());
  EXPECT_TRUE(listing.value().isRight()) << listing.value().leftValue().message();
  // The count is unchanged after the listing, so the listing did not depend on an import thread
  // becoming free.
  EXPECT_EQ(held.waiting(), threads);
  held.release();
  // The released threads must finish before the store is read, so that a late import would be
  // seen. No profile may appear for CamA after its import was reported as failed.
  EXPECT_TRUE(kvtest::waitUntil([] { return kv::stuckFileWorkCount() == 0; }));
  EXPECT_FALSE(run(repository->getProfilesForCamera("CamA")).rightValue().has_value());
}

}  // namespace
