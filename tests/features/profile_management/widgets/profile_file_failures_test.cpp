// What the user reads when a profile import or export fails, through the file panel and the
// export dialog down to the real use cases and store.

#include <gtest/gtest.h>

#include <QDir>

#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/utils/profile_file_importer.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/widgets/profile_widget_fixture.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/content/file_content.h"
#include "support/file_bytes.h"
#include "support/hostile_files.h"

namespace kv {
namespace {

using kvtest::click;
using kvtest::run;
using kvtest::waitUntil;

// The device name is also the key in the profile store, so it must match the "CamA" in the store
// text and in the repository calls below.
CameraEntity failuresCamera() {
  CameraFields fields;
  fields.deviceName = "CamA";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = true;
  return CameraEntity(fields);
}

// Counts the part anywhere in the text: a prefix added by two layers gives 2, even if the second
// stands in the middle.
int timesPrefixed(const QString& text, const QString& part) { return static_cast<int>(text.count(part)); }

// Puts the real import and export use cases behind the providers, the import one on the fixture's
// repository, so the messages are those the layers really build together.
class ProfileFileFailuresTest : public kvtest::ProfileWidgetFixture {
 protected:
  void SetUp() override {
    ProfileWidgetFixture::SetUp();
    mainCamera = MainCameraValue::data(failuresCamera());
    root.container().overrideProvider(importProfileUseCaseProvider,
                                      [this](Ref&) { return std::make_shared<ImportProfileUseCase>(repository); });
    root.container().overrideProvider(exportProfileUseCaseProvider,
                                      [](Ref&) { return std::make_shared<ExportProfileUseCase>(); });
  }

  FileContent* filePanel() {
    FileContent::Environment env;
    env.captureState = [] { return ImageCaptureAsyncState::loading(); };
    env.documentsFolder = [this] { return folder.path(); };
    // Answers with the path held in picked at the moment of the click, so one panel can serve all
    // cases without a file dialog.
    env.pickProfileFile = [this](QWidget*, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> chosen = picked;
      co_return chosen;
    };
    // Gets the container and so finds the import use case that SetUp() placed there.
    env.importer = std::make_shared<ProfileFileImporter>(&root.container());
    auto* panel = new FileContent(std::move(env), &window);
    panel->show();
    return panel;
  }

  QString profileFile(const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    kvtest::writeFileBytes(path, bytes);
    return path;
  }
  // Starts from a complete profile and lets the caller spoil one thing, which leaves that edit as
  // the only reason for a refusal.
  QByteArray profileBytes(const std::function<void(kvtest::Json&)>& edit) const {
    kvtest::Json json = ProfileModel::fromEntity(kvtest::savedProfile("Night")).toJson();
    edit(json);
    return QByteArray::fromStdString(json.dump(2));
  }

  std::optional<QString> picked;
};

TEST_F(ProfileFileFailuresTest, AFailedImportSaysItsPrefixOnceAndStoresNothing) {
  // Handed to makeHostileFiles() and kept until the end of the test, so whatever it holds outlives
  // the imports in the loop.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  struct Case {
    std::string what;
    QString path;
    std::optional<QString> text;  // the whole message; none: only its start below
    QString start;
    QByteArray store;  // the profile store before the import ("" none)
  };
  const QString prefix = "Failed to import profile: ";
  const QString missing = folder.filePath("absent.json");
  const QString directory = folder.filePath("folder.json");
  // A folder whose name ends in .json: the refusal has to come from its type, as the extension
  // looks right.
  QDir().mkpath(directory);
  // This file has nothing wrong with it, so the case using it can fail only on the store's own
  // content.
  const QString valid = profileFile("valid.json", profileBytes([](kvtest::Json&) {}));
  // The expected texts are whole messages, except for broken JSON, where the parser's wording
  // after the fixed start is left open. "[1, 2]" is valid JSON and is refused only because its top
  // level is an array.
  std::vector<Case> cases = {
      {"name not a text", profileFile("number.json", profileBytes([](kvtest::Json& j) { j["ProfileName"] = 7; })),
       prefix + "\"ProfileName\" must be a string, not an integer", "", ""},
      {"no UID", profileFile("uid.json", profileBytes([](kvtest::Json& j) { j.erase("UID"); })),
       prefix + "Missing required field: UID", "", ""},
      {"an array", profileFile("array.json", "[1, 2]"),
       prefix + "Invalid JSON format: the file holds an array, not an object", "", ""},
      {"broken JSON", profileFile("broken.json", "{\"CameraProfile\":"), std::nullopt,
       prefix + "Invalid JSON format: ", ""},
      {"no file", missing, prefix + "File does not exist: " + missing, "", ""},
      {"a folder", directory, prefix + "Not a regular file: " + directory, "", ""},
      {"a store entry of the wrong type", valid, prefix + "\"profiles\" must be an array, not an integer", "",
       R"({"CamA": {"profiles": 5}})"},
  };
  // Each of these files brings the refusal it must cause, so new ones are covered here without a
  // change to this test.
  for (const kvtest::HostileFile& file : kvtest::makeHostileFiles(folder.path(), "json", fifos)) {
    cases.push_back({file.what, file.path, prefix + QString::fromStdString(file.refusal), "", ""});
  }

  FileContent* panel = filePanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Here path is the fixture's store file, not the file to import. Removing it keeps the store
    // of one case from leaking into the next.
    if (c.store.isEmpty()) {
      QFile::remove(path);
    } else {
      writeFile(c.store);
    }
    // Taken after the store is arranged and before the click, so the comparison below also shows
    // that the store with "profiles": 5 is left byte for byte as it was.
    const QByteArray before = fileBytes();
    picked = c.path;
    // A fresh recorder per case makes messages()[0] the message of this import.
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    click(panel->importButton());
    ASSERT_TRUE(waitUntil([&] { return !recorder->messages().empty(); }));
    const QString shown = recorder->messages()[0].text;
    EXPECT_TRUE(recorder->messages()[0].isError);
    if (c.text) {
      EXPECT_EQ(shown.toStdString(), c.text->toStdString());
    } else {
      EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
    }
    // The start check alone would miss a prefix repeated further along in the broken JSON message;
    // the count catches it.
    EXPECT_EQ(timesPrefixed(shown, prefix), 1) << shown.toStdString();
    EXPECT_EQ(fileBytes(), before) << "nothing stored";
  }
}

TEST_F(ProfileFileFailuresTest, AFailedExportSaysItsPrefixOnce) {
  // The two additions create Profile_1 and Profile_2. Only the second is given settings, which
  // leaves the first as the profile that cannot be exported.
  run(repository->addProfile("CamA"));
  run(repository->addProfile("CamA"));
  run(repository->saveProfileWithSettings("CamA", kvtest::savedProfile("Profile_2")));
  // Loads the set after the repository was filled, so that the dialog's dropdown offers both
  // names.
  run(holder()->loadProfiles("CamA"));
  std::optional<SaveProfileResult> answer;
  ExportProfileDialog::Environment env;
  // Reads answer through the reference on each call, so the loop can change the location while the
  // dialog stays open.
  env.askSaveLocation = [&answer](QWidget*, ProfileEntity) -> QCoro::Task<std::optional<SaveProfileResult>> {
    std::optional<SaveProfileResult> chosen = answer;
    co_return chosen;
  };
  // The guarded pointer becomes null if the dialog is deleted, which lets the loop check that a
  // failed export leaves it open.
  QPointer<ExportProfileDialog> dialog = new ExportProfileDialog(&window, std::move(env));
  dialog->open();

  const QString prefix = "Failed to export profile: ";
  struct Case {
    std::string what;
    QString profile;
    SaveProfileResult location;
    QString start;  // the message begins with it
    QString end;    // and ends with it
  };
  // The first case fixes only the two ends, since the text between them is not its concern. In the
  // second, start and end are the same full text; together with a prefix count of 1 this means the
  // message is exactly that text.
  const std::vector<Case> cases = {
      {"a missing folder", "Profile_2", {folder.filePath("missing"), "p.json"}, prefix, "No such file or directory"},
      {"a profile never saved",
       "Profile_1",
       {folder.path(), "p.json"},
       prefix + "Cannot export profile without settings",
       prefix + "Cannot export profile without settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), c.profile));
    answer = c.location;
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
    click(dialog->exportButton());
    ASSERT_TRUE(waitUntil([&] { return !recorder->messages().empty(); }));
    const QString shown = recorder->messages()[0].text;
    EXPECT_TRUE(recorder->messages()[0].isError);
    EXPECT_TRUE(shown.startsWith(c.start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.end)) << shown.toStdString();
    EXPECT_EQ(timesPrefixed(shown, prefix), 1) << shown.toStdString();
    // A failed export must not leave a file at the chosen place.
    EXPECT_FALSE(QFile::exists(c.location.fullPath()));
    ASSERT_FALSE(dialog.isNull());
    // The message may appear while the export is still finishing, so the next click has to wait
    // until the dialog is idle again.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isExporting(); }));
  }
}

}  // namespace
}  // namespace kv
