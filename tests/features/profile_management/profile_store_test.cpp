/*
 * Checks the JSON file of camera profiles through the repository, comparing both the returned set
 * and the bytes or entries left in the folder. An operation reads the file afresh, changes the set
 * of one camera and writes the whole file back, and operations started together run in call order.
 * The later tests break the file, the disk, the folder, the environment or the response time. In
 * these the caller must get a failure with a fixed prefix, and the previous content must survive,
 * in place or in a copy set aside.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <QFileInfo>
#include <QRegularExpression>

#include "features/profile_management/data/models/profile_model.h"
#include "profile_test_support.h"
#include "support/event_loop.h"
#include "support/full_disk.h"
#include "support/held_file_system.h"
#include "support/started_task.h"

namespace {

using kv::CameraProfileEntity;
using kv::ProfileFailure;
using kvtest::Json;
using kvtest::run;

// The base class supplies the temporary folder, the store path, the data source and the
// repository; this class adds ways to seed the file and to read it back without going through the
// store.
class ProfileStoreTest : public kvtest::ProfileStoreFixture {
 protected:
  // A set of three profiles named P1 to P3 for "CamA", selected index `selected`, after an entry
  // for "CamB" (written exactly as given).
  void writeThreeProfiles(int selected) {
    // "CamB" comes first so that code which takes the first entry instead of looking up the name
    // would be noticed. The index is inserted without a range check, and none of the profiles has
    // settings.
    writeFile(QByteArray(R"({"CamB": {"DefaultProfile": 0, "profiles": []}, "CamA": {"DefaultProfile": )") +
              QByteArray::number(selected) +
              R"(, "profiles": [{"ProfileName": "P1"}, {"ProfileName": "P2"}, {"ProfileName": "P3"}]}})");
  }
  // Parses what is on disk now, so it can disagree with what an operation returned.
  Json fileJson() const { return Json::parse(fileBytes().toStdString()); }
};

TEST_F(ProfileStoreTest, TheFirstAddOnAMissingFileWritesExactlyOneSet) {
  auto added = run(repository->addProfile("CamA"));
  ASSERT_TRUE(added.isRight()) << added.leftValue().message();
  // The set starts with one profile, and `DefaultProfile` is a zero-based index into the list,
  // hence 0 for "Profile_1". Missing settings leave no key in the file, not a null, as the exact
  // text below shows.
  EXPECT_EQ(added.rightValue(), (CameraProfileEntity{"CamA", 0, {{"Profile_1", std::nullopt}}}));
  EXPECT_EQ(fileBytes(),
            "{\n  \"CamA\": {\n    \"DefaultProfile\": 0,\n    \"profiles\": [\n      {\n        \"ProfileName\": "
            "\"Profile_1\"\n      }\n    ]\n  }\n}");
}

TEST_F(ProfileStoreTest, OtherCamerasKeepTheirPlaceAndContent) {
  // "Extra" and the whole "Z" entry do not fit the profile model. They have to survive a change to
  // another camera, so a write may not rebuild the file from the modelled fields alone.
  writeFile(R"({"CamB": {"DefaultProfile": 0, "profiles": [{"ProfileName": "Keep", "Extra": [1, 2.5]}]},)"
            R"( "CamA": {"profiles": []}, "Z": {"x": "y"}})");
  const Json before = fileJson();
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  ASSERT_TRUE(run(repository->addProfile("CamC")).isRight());
  const Json after = fileJson();
  // A changed camera stays where it was and a new one goes to the end.
  EXPECT_EQ(kvtest::keysOf(after), (std::vector<std::string>{"CamB", "CamA", "Z", "CamC"}));
  // Comparing the dumped text also catches a changed key order or number form inside the entry.
  EXPECT_EQ(after["CamB"].dump(), before["CamB"].dump());
  EXPECT_EQ(after["Z"].dump(), before["Z"].dump());
  // "CamA" had no `DefaultProfile`; the add selects its new profile at index 0 and writes the key
  // out.
  EXPECT_EQ(after["CamA"].dump(), R"({"DefaultProfile":0,"profiles":[{"ProfileName":"Profile_1"}]})");
}

TEST_F(ProfileStoreTest, EveryOperationSeesTheFileAsItIsNow) {
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  // Changed behind the store's back, to text of the same length.
  QByteArray edited = fileBytes();
  // With the length unchanged, a cache that is checked by file size would still return the old
  // name.
  edited.replace("Profile_1", "Profile_X");
  writeFile(edited);
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue()->profileNames(),
            std::vector<std::string>{"Profile_X"});
  // The edited name counts as one profile like any other, so the next number is 1 + 1 = 2.
  EXPECT_EQ(run(repository->addProfile("CamA")).rightValue().profileNames(),
            (std::vector<std::string>{"Profile_X", "Profile_2"}));
  // A camera that has vanished from the file reads as no value, which is a success and not a
  // failure.
  writeFile(R"({"CamB": {}})");
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue(), std::nullopt);
}

TEST_F(ProfileStoreTest, ABlankFileReadsAsEmptyAndIsNotRewritten) {
  // White space alone is not valid JSON, so this has to be recognised before parsing; otherwise
  // the file would be treated as corrupt.
  writeFile(" \n\t\n ");
  auto got = run(repository->getProfilesForCamera("CamA"));
  ASSERT_TRUE(got.isRight());
  EXPECT_EQ(got.rightValue(), std::nullopt);
  // Reading leaves the bytes alone; the add that follows is what turns the blank file into a JSON
  // object.
  EXPECT_EQ(fileBytes(), " \n\t\n ");
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  EXPECT_EQ(fileJson()["CamA"]["profiles"].size(), 1u);
}

TEST_F(ProfileStoreTest, AddNumbersByCountAndSelectsTheNewProfile) {
  writeFile(
      R"({"CamA": {"DefaultProfile": 0, "profiles": [{"ProfileName": "Profile_1"}, {"ProfileName": "Profile_3"}]}})");
  auto set = run(repository->addProfile("CamA")).rightValue();
  // The number is the count of profiles plus one, not the first free one: two exist, so the new
  // name is "Profile_3" although that is taken. Names are therefore not unique, and operations
  // that need one certain profile use its index.
  EXPECT_EQ(set.profileNames(), (std::vector<std::string>{"Profile_1", "Profile_3", "Profile_3"}));
  // The new profile is the last of three, so the selection moves from 0 to 2.
  EXPECT_EQ(set.defaultProfileIndex, 2);
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue(), set);
}

TEST_F(ProfileStoreTest, DeleteMovesTheSelection) {
  struct Case {
    int selected, deleted, expected;
  };
  // Deleting before the selected profile shifts the index down to follow it (2, delete 1 gives 1).
  // Deleting after it changes nothing (0, delete 2 gives 0). Deleting the selected one keeps the
  // index, which then means the next profile (1, delete 1 gives 1, now P3), unless it was the
  // last: 2, delete 2 leaves two profiles, so the index drops to 1.
  for (const Case c : {Case{2, 1, 1}, Case{1, 1, 1}, Case{2, 2, 1}, Case{0, 0, 0}, Case{0, 2, 0}, Case{2, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.selected) + " delete " + std::to_string(c.deleted));
    writeThreeProfiles(c.selected);
    auto set = run(repository->deleteProfile("CamA", c.deleted));
    ASSERT_TRUE(set.isRight()) << set.leftValue().message();
    EXPECT_EQ(set.rightValue().defaultProfileIndex, c.expected);
    EXPECT_EQ(set.rightValue().profiles.size(), 2u);
    EXPECT_EQ(fileJson()["CamA"]["DefaultProfile"], c.expected);
  }
  // With nothing left to select the index is 0, which is then outside the empty list. The camera's
  // entry stays in the file with an empty array.
  writeFile(R"({"CamA": {"DefaultProfile": 0, "profiles": [{"ProfileName": "Only"}]}})");
  EXPECT_EQ(run(repository->deleteProfile("CamA", 0)).rightValue(), (CameraProfileEntity{"CamA", 0, {}}));
  EXPECT_EQ(fileJson()["CamA"].dump(), R"({"DefaultProfile":0,"profiles":[]})");
}

TEST_F(ProfileStoreTest, IndexOperationsRefuseBadIndicesAndUnknownCamerasWithoutWriting) {
  writeThreeProfiles(0);
  const QByteArray before = fileBytes();
  using Op = std::function<kv::Result<CameraProfileEntity>(std::string, int)>;
  // Wraps the three operations in one signature so that the same bad arguments go through each of
  // them.
  const std::pair<const char*, Op> operations[] = {
      {"activate", [&](std::string d, int i) { return run(repository->activateProfile(d, i)); }},
      {"rename", [&](std::string d, int i) { return run(repository->updateProfile(d, i, "New")); }},
      {"delete", [&](std::string d, int i) { return run(repository->deleteProfile(d, i)); }},
  };
  for (const auto& [name, op] : operations) {
    SCOPED_TRACE(name);
    EXPECT_EQ(op("CamA", -1).leftValue(), ProfileFailure("Invalid profile index: -1"));
    // Valid indices are 0 to 2 here, so 3 is the first one past the end.
    EXPECT_EQ(op("CamA", 3).leftValue(), ProfileFailure("Invalid profile index: 3"));
    // Unlike an add or an import, these operations do not create a set for a camera the file does
    // not know.
    EXPECT_EQ(op("CamX", 0).leftValue(), ProfileFailure("Camera CamX not found"));
    // Checked inside the loop, so that a write is blamed on the operation named in the trace.
    EXPECT_EQ(fileBytes(), before);
  }
}

TEST_F(ProfileStoreTest, SelectRenameAndSaveChangeOnlyWhatTheySay) {
  writeThreeProfiles(0);
  auto set = run(repository->activateProfile("CamA", 2)).rightValue();
  EXPECT_EQ(set.defaultProfileIndex, 2);

  const kv::ProfileEntity saved = kvtest::savedProfile("P2");
  // The profile is found by its name, "P2" at index 1, and replaced whole. The selection stays at
  // 2, so saving does not select.
  set = run(repository->saveProfileWithSettings("CamA", saved)).rightValue();
  EXPECT_EQ(set.profiles[1], saved);
  EXPECT_EQ(set.defaultProfileIndex, 2);

  // A rename accepts an empty name, and below also one already in use; it changes the name only
  // and keeps the settings saved above.
  set = run(repository->updateProfile("CamA", 1, "")).rightValue();
  EXPECT_EQ(set.profiles[1].profileName, "");
  EXPECT_EQ(set.profiles[1].settings, saved.settings);
  set = run(repository->updateProfile("CamA", 0, "P3")).rightValue();
  EXPECT_EQ(set.profileNames(), (std::vector<std::string>{"P3", "", "P3"}));

  // Saving over a shared name replaces only the first of them.
  set = run(repository->saveProfileWithSettings("CamA", kvtest::savedProfile("P3", 77))).rightValue();
  EXPECT_EQ(set.profiles[0].settings->ispProfiles->brightness, 77);
  EXPECT_FALSE(set.profiles[2].settings);
  // A fresh read must equal the returned set, so the result of a change is also what was written.
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue(), set);

  // A save with an unknown name is refused, not added as a new profile; adding a filled profile is
  // the job of `importProfile`.
  EXPECT_EQ(run(repository->saveProfileWithSettings("CamA", kvtest::savedProfile("Nope"))).leftValue(),
            ProfileFailure("Profile Nope not found for camera CamA"));
  EXPECT_EQ(run(repository->saveProfileWithSettings("CamX", kvtest::savedProfile("P3"))).leftValue(),
            ProfileFailure("Camera CamX not found"));
}

TEST_F(ProfileStoreTest, ImportAppendsAndSelects) {
  // There is no file yet, so the import also creates the set, and its only profile is selected at
  // index 0.
  auto set = run(repository->importProfile("CamA", kvtest::savedProfile("In"))).rightValue();
  EXPECT_EQ(set.defaultProfileIndex, 0);
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  set = run(repository->importProfile("CamA", kvtest::savedProfile("Again"))).rightValue();
  // Imported profiles count for numbering too: with "In" present, the add makes "Profile_2".
  EXPECT_EQ(set.profileNames(), (std::vector<std::string>{"In", "Profile_2", "Again"}));
  EXPECT_EQ(set.defaultProfileIndex, 2);
  EXPECT_EQ(set.profiles[2], kvtest::savedProfile("Again"));
}

TEST_F(ProfileStoreTest, AnEntryOfTheWrongTypeFailsOnlyThatCamera) {
  // The file is valid JSON and only the type of one field is wrong, so the failure belongs to
  // "CamA" and "CamB" stays usable.
  writeFile(R"({"CamA": {"DefaultProfile": "first", "profiles": []}, "CamB": {"profiles": []}})");
  const QByteArray before = fileBytes();
  const std::string why = R"("DefaultProfile" must be an integer, not a string)";
  // The reason is the same for each operation, and the prefix tells the caller which one failed;
  // the read has the general "Unexpected error" prefix.
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).leftValue(), ProfileFailure("Unexpected error: " + why));
  EXPECT_EQ(run(repository->addProfile("CamA")).leftValue(), ProfileFailure("Failed to add profile: " + why));
  EXPECT_EQ(run(repository->activateProfile("CamA", 0)).leftValue(),
            ProfileFailure("Failed to activate profile: " + why));
  EXPECT_EQ(run(repository->updateProfile("CamA", 0, "x")).leftValue(),
            ProfileFailure("Failed to update profile: " + why));
  EXPECT_EQ(run(repository->deleteProfile("CamA", 0)).leftValue(), ProfileFailure("Failed to delete profile: " + why));
  EXPECT_EQ(run(repository->saveProfileWithSettings("CamA", kvtest::savedProfile("x"))).leftValue(),
            ProfileFailure("Failed to save profile with settings: " + why));
  EXPECT_EQ(run(repository->importProfile("CamA", kvtest::savedProfile("x"))).leftValue(),
            ProfileFailure("Failed to import profile: " + why));
  // Even the add and the import, which could have begun a new set, must not overwrite an entry
  // they cannot understand.
  EXPECT_EQ(fileBytes(), before);
  EXPECT_TRUE(run(repository->addProfile("CamB")).isRight());
}

TEST_F(ProfileStoreTest, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
  struct Case {
    QByteArray bytes;
    const char* reason;
  };
  // One case for each check: text that does not parse, valid JSON whose top level is an array, and
  // JSON that looks well formed but has the bytes ff and fe in a string, which cannot occur in
  // UTF-8.
  const Case cases[] = {{"{bad", "parse error"},
                        {"[1, 2]", "the file holds no JSON object"},
                        {"{\"A\": \"\xff\xfe\"}", "the file is not UTF-8 text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    writeFile(c.bytes);
    // The call that finds the damage fails and does not go on with its add, so the user learns of
    // the loss before anything new is stored.
    auto read = run(repository->addProfile("CamA"));
    ASSERT_TRUE(read.isLeft());
    const std::string message = read.leftValue().message();
    // `rfind` with position 0 can match only at the start, so this asks whether the message begins
    // with the prefix.
    EXPECT_EQ(message.rfind("Failed to read profiles: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;

    // The message names the kept file, which holds the original bytes.
    const QStringList kept = QDir(folder.path()).entryList({"profiles.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^profiles\.json\.corrupt-\d{8}-\d{6}-\d{3}$)").match(kept[0]).hasMatch());
    const QString keptPath = folder.filePath(kept[0]);
    EXPECT_NE(message.find(keptPath.toStdString()), std::string::npos) << message;
    QFile keptFile(keptPath);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), c.bytes);
    // Removed so that the next case again finds exactly one kept file.
    keptFile.remove();

    // The damaged file has been moved away, so the same call now starts from an empty store and
    // numbering begins at 1.
    auto next = run(repository->addProfile("CamA"));
    ASSERT_TRUE(next.isRight()) << next.leftValue().message();
    EXPECT_EQ(next.rightValue().profileNames(), std::vector<std::string>{"Profile_1"});
  }
}

TEST_F(ProfileStoreTest, AFileThatCannotBeReadIsReportedAndLeftInPlace) {
  // A folder in the file's place exists but cannot be read as a file, whatever rights the user
  // has. It must count neither as a missing store nor as a corrupt one.
  ASSERT_TRUE(QDir(folder.path()).mkdir("profiles.json"));
  auto read = run(repository->addProfile("CamA"));
  ASSERT_TRUE(read.isLeft());
  EXPECT_EQ(read.leftValue().message().rfind("Failed to read profiles: ", 0), 0u) << read.leftValue().message();
  EXPECT_TRUE(QFileInfo(path).isDir());
  // `AllEntries` includes folders, since a folder that was moved aside would still be a folder.
  EXPECT_TRUE(QDir(folder.path()).entryList({"*.corrupt-*"}, QDir::AllEntries).isEmpty());
}

TEST_F(ProfileStoreTest, AFailedWriteLeavesThePreviousFileWhole) {
  writeThreeProfiles(1);
  const QByteArray before = fileBytes();
  const QStringList entries = folderEntries();
  // The failure stays set for the writes that follow until it is cleared with `nullopt` further
  // down.
  dataSource->setWriteFailureForTesting("disk full");
  EXPECT_EQ(run(repository->addProfile("CamA")).leftValue(), ProfileFailure("Failed to write profiles: disk full"));
  EXPECT_EQ(run(repository->deleteProfile("CamA", 0)).leftValue(),
            ProfileFailure("Failed to write profiles: disk full"));
  EXPECT_EQ(fileBytes(), before);
  // The listing also shows leftovers next to the file, which comparing its bytes would miss.
  EXPECT_EQ(folderEntries(), entries) << "no half-written file is left behind";

  dataSource->setWriteFailureForTesting(std::nullopt);
  // The failed writes leave no lasting state in the store: the next add works without a new
  // repository.
  EXPECT_TRUE(run(repository->addProfile("CamA")).isRight());
}

TEST_F(ProfileStoreTest, EveryChangeOnAFullDiskFailsAndLeavesThePreviousFileWhole) {
  writeThreeProfiles(1);
  const QByteArray before = fileBytes();
  const QStringList entries = folderEntries();
  using Op = std::function<kv::Result<CameraProfileEntity>()>;
  // All seven ways to change the file are listed, with the add twice because a new camera also
  // needs a new key. The arguments are valid ones, so that only the write can fail.
  const std::pair<const char*, Op> operations[] = {
      {"add", [&] { return run(repository->addProfile("CamA")); }},
      {"add for a new camera", [&] { return run(repository->addProfile("CamC")); }},
      {"activate", [&] { return run(repository->activateProfile("CamA", 2)); }},
      {"rename", [&] { return run(repository->updateProfile("CamA", 0, "New")); }},
      {"delete", [&] { return run(repository->deleteProfile("CamA", 0)); }},
      {"save", [&] { return run(repository->saveProfileWithSettings("CamA", kvtest::savedProfile("P2"))); }},
      {"import", [&] { return run(repository->importProfile("CamA", kvtest::savedProfile("In"))); }},
  };
  const kv::Failure expected = ProfileFailure("Failed to write profiles: " + kvtest::ScopedFullDisk::reason());
  for (const auto& [name, op] : operations) {
    SCOPED_TRACE(name);
    // Declared outside the block so that it outlives the full disk. The "not run" text differs
    // from the expected one, so it cannot pass for the real failure.
    kv::Result<CameraProfileEntity> result = kv::failure<CameraProfileEntity>(ProfileFailure("not run"));
    {
      // The disk is full only inside this block, so the checks after it read the folder under
      // normal conditions.
      kvtest::ScopedFullDisk fullDisk;
      ASSERT_TRUE(fullDisk.active());
      result = op();
    }
    EXPECT_TRUE(result.isLeft()) << "a change on a full disk reported success";
    if (result.isLeft()) {
      EXPECT_EQ(result.leftValue(), expected);
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(folderEntries(), entries) << "no temporary file is left behind";
    // The operations share one file, so after an unwanted change the later comparisons would fail
    // as well and hide the first culprit.
    if (HasFailure()) return;
  }

  // Without a file, the empty store cannot be created either, and nothing is left.
  ASSERT_TRUE(QFile::remove(path));
  kv::Result<CameraProfileEntity> created = kv::failure<CameraProfileEntity>(ProfileFailure("not run"));
  {
    kvtest::ScopedFullDisk fullDisk;
    created = run(repository->addProfile("CamA"));
  }
  ASSERT_TRUE(created.isLeft());
  // With no file present the store first creates one, so the failure carries the "create" text
  // instead of the "write" text.
  EXPECT_EQ(created.leftValue(), ProfileFailure("Failed to create profiles file: " + kvtest::ScopedFullDisk::reason()));
  EXPECT_TRUE(folderEntries().isEmpty()) << folderEntries().join(", ").toStdString();
}

TEST_F(ProfileStoreTest, AReadOnlyFolderLeavesThePreviousFileWhole) {
  // File permissions do not stop the superuser, so the write would succeed and the expected
  // failure would not appear.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  writeThreeProfiles(1);
  const QByteArray before = fileBytes();
  // Only the folder loses its write permission; the file keeps its own. The write still has to
  // fail, because new content goes into a new file in that folder first.
  ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 0555), 0);
  auto added = run(repository->addProfile("CamA"));
  // Restored before the assertions, since an early return would leave a folder whose content
  // cannot be deleted.
  chmod(folder.path().toLocal8Bit().constData(), 0755);
  ASSERT_TRUE(added.isLeft());
  EXPECT_EQ(added.leftValue().message().rfind("Failed to write profiles: ", 0), 0u);
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(ProfileStoreTest, NoHomeFailsWithTheCreateText) {
  const QByteArray home = qgetenv("HOME");
  qunsetenv("HOME");
  // Built without a path function, so the data source works out the platform's own location, which
  // needs HOME.
  kv::ProfileRepositoryImpl platformStore(std::make_shared<kv::ProfileLocalDataSourceImpl>());
  auto added = run(platformStore.addProfile("CamA"));
  // The environment belongs to the whole process, so HOME is put back before anything is checked.
  qputenv("HOME", home);
  EXPECT_EQ(added.leftValue(),
            ProfileFailure("Failed to create profiles file: Exception: HOME environment variable not found"));
}

TEST_F(ProfileStoreTest, OperationsStartedTogetherTakeEffectInCallOrder) {
  auto first = repository->addProfile("CamA");
  auto second = repository->addProfile("CamA");
  // The second call is waited for first on purpose: the order of the calls decides, not the order
  // of waiting. Each result shows the set as it was after its own step, so the first one still
  // holds a single profile.
  EXPECT_EQ(run(std::move(second)).rightValue().profileNames(), (std::vector<std::string>{"Profile_1", "Profile_2"}));
  EXPECT_EQ(run(std::move(first)).rightValue().profileNames(), std::vector<std::string>{"Profile_1"});

  auto add = repository->addProfile("CamA");
  auto remove = repository->deleteProfile("CamA", 0);
  // The add sees two profiles and makes three. The delete then removes index 0 from those three,
  // leaving "Profile_2" and "Profile_3"; in the opposite order the add would have counted one and
  // made a second "Profile_2".
  EXPECT_EQ(run(std::move(add)).rightValue().profiles.size(), 3u);
  EXPECT_EQ(run(std::move(remove)).rightValue().profileNames(), (std::vector<std::string>{"Profile_2", "Profile_3"}));
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue()->profileNames(),
            (std::vector<std::string>{"Profile_2", "Profile_3"}));
}

TEST_F(ProfileStoreTest, AStoreFileThatDoesNotAnswerIsWaitedForOffTheWindowThreadAndChangesNothing) {
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  const QByteArray before = fileBytes();
  kvtest::HeldFileSystem held({path});
  kvtest::StartedTask<kv::Result<CameraProfileEntity>> adding(repository->addProfile("CamA"));
  kvtest::StartedTask<kv::Result<std::optional<CameraProfileEntity>>> reading(repository->getProfilesForCamera("CamA"));
  // Two operations have started but only one is held at the file, because the read waits its turn
  // behind the add.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_FALSE(adding.done());

  // Ends the wait at once, so the test does not take the 10 s named in the message.
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(adding.waitDone());
  ASSERT_TRUE(reading.waitDone());
  const std::string timeOut = path.toStdString() + ": the file system did not answer within 10 s";
  EXPECT_EQ(adding.value().leftValue(), ProfileFailure("Failed to add profile: " + timeOut));
  // The queued read times out too instead of hanging behind the stuck add, and reports it under
  // its own prefix.
  EXPECT_EQ(reading.value().leftValue(), ProfileFailure("Unexpected error: " + timeOut));

  // The add that its caller was told failed writes nothing when the file answers at last.
  held.release();
  EXPECT_EQ(run(repository->getProfilesForCamera("CamA")).rightValue()->profileNames(),
            std::vector<std::string>{"Profile_1"});
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(ProfileStoreTest, AnAddWhoseWriteAnswersAfterItsTimeOutLeavesTheFileAsItIsThen) {
  ASSERT_TRUE(run(repository->addProfile("CamA")).isRight());
  // Holds only the write step, so the add has already read the file and worked out its new content
  // when it gets stuck. That content is out of date once the file is replaced below.
  kvtest::HeldFileSystem held({path}, kv::FileWorkStep::write);
  kvtest::StartedTask<kv::Result<CameraProfileEntity>> adding(repository->addProfile("CamA"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  kv::expireFileWorkForTesting();
  ASSERT_TRUE(adding.waitDone());
  EXPECT_EQ(adding.value().leftValue(), ProfileFailure("Failed to add profile: " + path.toStdString() +
                                                       ": the file system did not answer within 10 s"));

  // Another program replaces the file meanwhile; the held write then answers.
  const QByteArray newer = R"({"CamA": {"DefaultProfile": 0, "profiles": [{"ProfileName": "Other"}]}})";
  writeFile(newer);
  held.release();
  // The held work must have finished before the file is checked; checking earlier could pass
  // simply because the late write had not happened yet.
  ASSERT_TRUE(kvtest::waitUntil([] { return kv::stuckFileWorkCount() == 0; }));
  // The late write must drop its content: putting it in place would undo the newer file, after the
  // caller had been told that the add failed.
  EXPECT_EQ(fileBytes(), newer);
  EXPECT_EQ(folderEntries(), QStringList{"profiles.json"}) << "the temporary file is removed";
  // The store still works and counts from the replaced file: one profile, "Other", so the new one
  // is "Profile_2".
  EXPECT_EQ(run(repository->addProfile("CamA")).rightValue().profileNames(),
            (std::vector<std::string>{"Other", "Profile_2"}));
}

}  // namespace
