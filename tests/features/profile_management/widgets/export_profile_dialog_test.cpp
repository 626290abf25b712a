/*
 * Drives the export dialog, the save dialog behind it and the file panel that opens them, down to
 * the exported file. The user picks a stored profile, a save location is asked for, and the result
 * arrives as a message while the dialog closes or stays open. Many tests replace the save dialog
 * with a prepared answer; others run the real one with its own environment. Because lookups and
 * exports finish later, the tests wait for a visible state before they check the outcome. Dialogs
 * that may delete themselves are watched through QPointer.
 */
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "core/utils/platform_paths.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/utils/profile_file_importer.h"
#include "features/profile_management/presentation/widgets/profile_view_registrations.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "features/profile_management/widgets/profile_widget_fixture.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/held_file_system.h"

namespace kv {
namespace {

using kvtest::click;
using kvtest::run;
using kvtest::savedProfile;
using kvtest::waitUntil;

// Runs the save dialog and keeps its answer.
struct SaveAnswer {
  // Starts with a value, so finding it empty later shows that the dialog really answered with
  // nothing.
  std::optional<SaveProfileResult> result = SaveProfileResult{};
  bool done = false;
};
// The profile, environment and answer are taken by value, so the coroutine owns them across its
// suspension. The shared answer stays readable for the test after the coroutine has ended.
QCoro::Task<> askWhereToSave(QWidget* context, ProfileEntity profile, SaveProfileDialog::Environment env,
                             std::shared_ptr<SaveAnswer> answer) {
  answer->result = co_await SaveProfileDialog::show(context, std::move(profile), std::move(env));
  answer->done = true;
}

CameraEntity exportedCamera(bool initialised) {
  CameraFields fields;
  fields.deviceName = "CamA";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = initialised;
  return CameraEntity(fields);
}

class ExportProfileDialogTest : public kvtest::ProfileWidgetFixture {
 protected:
  void SetUp() override {
    ProfileWidgetFixture::SetUp();
    mainCamera = MainCameraValue::data(exportedCamera(true));
    // The real export use case is put in place, so files are really written and failure texts are
    // the real ones.
    root.container().overrideProvider(exportProfileUseCaseProvider,
                                      [](Ref&) { return std::make_shared<ExportProfileUseCase>(); });
  }

  // A set of an unsaved and a saved profile, loaded into the holder.
  void loadSet() {
    // Two adds create Profile_1 and Profile_2, and the save then fills the second by name. Index 0
    // is therefore a profile without settings and index 1 one that can be exported. The holder is
    // loaded last so that it sees the finished set.
    run(repository->addProfile("CamA"));
    run(repository->addProfile("CamA"));
    run(repository->saveProfileWithSettings("CamA", savedProfile("Profile_2")));
    run(holder()->loadProfiles("CamA"));
  }

  ExportProfileDialog* open() {
    ExportProfileDialog::Environment env;
    // Replaces the save dialog: it notes which profile was asked about and returns whatever answer
    // holds at that moment. Tests can thus set answer after opening the dialog; left empty, it
    // acts as a cancelled save dialog.
    env.askSaveLocation = [this](QWidget*, ProfileEntity profile) -> QCoro::Task<std::optional<SaveProfileResult>> {
      asked.push_back(profile.profileName);
      co_return answer;
    };
    auto* dialog = new ExportProfileDialog(&window, std::move(env));
    dialog->open();
    return dialog;
  }

  std::optional<SaveProfileResult> answer;
  std::vector<std::string> asked;
};

// Walks one open dialog through an uninitialised camera, a camera without profiles, a loaded set
// and a lost camera. The export button may be enabled only while there is a list and a choice in
// it.
TEST_F(ExportProfileDialogTest, ShowsAMessageUntilTheCameraHasProfilesAndThenTheDropdown) {
  mainCamera = MainCameraValue::data(exportedCamera(false));
  QPointer<ExportProfileDialog> dialog = open();
  EXPECT_EQ(dialog->titleLabel()->text(), "Export Profile");
  EXPECT_EQ(dialog->shownMessage(), QString("Camera not initialized"));
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());

  mainCamera = MainCameraValue::data(exportedCamera(true));
  // Assigning mainCamera alone does not tell the dialog; this call makes it look at the new value.
  cameraChanged();
  EXPECT_EQ(dialog->shownMessage(), QString("No profiles available"));

  loadSet();
  // An empty message means that the dropdown is shown in its place.
  EXPECT_FALSE(dialog->shownMessage());
  EXPECT_TRUE(dialog->profileDropdown()->isVisible());
  EXPECT_EQ(dialog->profileDropdown()->shownText(), "Select a profile");
  // Nothing chosen yet.
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
  ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), "Profile_2"));
  EXPECT_EQ(dialog->chosenIndex(), 1);
  EXPECT_TRUE(dialog->exportButton()->isButtonEnabled());

  // The camera is lost: no list, so Export cannot be pressed although a profile was chosen.
  mainCamera = MainCameraValue::error("gone");
  cameraChanged();
  EXPECT_EQ(dialog->shownMessage(), QString("Camera error"));
  // The earlier choice does not keep the button enabled once the list is gone.
  EXPECT_FALSE(dialog->exportButton()->isButtonEnabled());
}

TEST_F(ExportProfileDialogTest, ExportWritesTheProfileWithAJsonNameAndCloses) {
  loadSet();
  QPointer<ExportProfileDialog> dialog = open();
  ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), "Profile_2"));
  // The name has an extension other than .json, so .json is appended and not substituted: a.txt
  // becomes a.txt.json.
  answer = SaveProfileResult{folder.path(), "a.txt"};
  click(dialog->exportButton());

  const QString written = folder.path() + "/a.txt.json";
  ASSERT_TRUE(recorder->waitFor("Profile exported successfully to: " + written));
  EXPECT_EQ(asked, std::vector<std::string>{"Profile_2"});
  // The pointer becomes null when the dialog is deleted, so this waits for the real end and not
  // just for hiding.
  EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), ProfileModel::fromEntity(savedProfile("Profile_2")).toJson().dump(2));
}

// One dialog goes through a cancel, a missing folder and a profile without settings. After each
// the user must be able to try again without reopening it.
TEST_F(ExportProfileDialogTest, FailuresAndCancelsKeepTheDialogOpenWithItsChoice) {
  loadSet();
  QPointer<ExportProfileDialog> dialog = open();

  // Cancelled save dialog: idle, nothing written.
  ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), "Profile_2"));
  // The prepared answer is still empty here, so this click is a cancel. It must produce neither an
  // error nor a success message.
  click(dialog->exportButton());
  ASSERT_TRUE(waitUntil([&] { return !dialog->isExporting(); }));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(dialog->exportButton()->displayedText(), "Export");
  EXPECT_TRUE(recorder->messages().empty());

  // A folder that does not exist.
  answer = SaveProfileResult{folder.path() + "/missing", "p.json"};
  click(dialog->exportButton());
  ASSERT_TRUE(waitUntil([&] { return !recorder->messages().empty(); }));
  EXPECT_TRUE(recorder->messages()[0].isError);
  EXPECT_TRUE(recorder->messages()[0].text.startsWith("Failed to export profile: "))
      << recorder->texts()[0].toStdString();
  // Checked before the dialog is used again, since a closed dialog would leave a null pointer.
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_EQ(dialog->chosenIndex(), 1);
  EXPECT_TRUE(dialog->exportButton()->isButtonEnabled());

  // A profile that was never saved.
  ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), "Profile_1"));
  answer = SaveProfileResult{folder.path(), "p.json"};
  click(dialog->exportButton());
  // The location is valid this time, so the failure can come only from the profile that has no
  // settings.
  ASSERT_TRUE(recorder->waitFor("Failed to export profile: Cannot export profile without settings"));
  EXPECT_FALSE(QFile::exists(folder.path() + "/p.json"));
  EXPECT_FALSE(dialog.isNull());
}

TEST_F(ExportProfileDialogTest, SaveDialogOffersTheDocumentsFolderAndASafeName) {
  SaveProfileDialog::Environment env;
  env.documentsFolder = [this] { return folder.path(); };
  // Returns a folder below the start it was given, and nothing without a start. The path ending in
  // /chosen therefore shows that the dialog passed its current location to the picker.
  env.pickFolder = [](QWidget*, std::optional<QString> start) -> QCoro::Task<std::optional<QString>> {
    if (!start) co_return std::nullopt;
    const QString chosen = *start + "/chosen";
    co_return chosen;
  };
  auto answer = std::make_shared<SaveAnswer>();
  // The name holds characters that do not belong in a file name. Each run of them becomes one
  // underscore: the colon with its space, the slash, and the two spaces before the 2.
  auto task = askWhereToSave(&window, {.profileName = "My Cam: day/night  2"}, env, answer);
  // The coroutine runs at once up to its first suspension, so the dialog already exists when the
  // call returns.
  auto* dialog = window.findChild<SaveProfileDialog*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(waitUntil([&] { return dialog->isFilled(); }));
  EXPECT_EQ(dialog->titleLabel()->text(), "Save Profile");
  EXPECT_EQ(dialog->locationField()->text(), folder.path());
  EXPECT_EQ(dialog->fileNameField()->text(), "My_Cam_day_night_2.json");
  EXPECT_TRUE(dialog->saveButton()->isButtonEnabled());

  // Save follows the typing.
  dialog->fileNameField()->lineEdit()->clear();
  // Spaces alone do not count as a name, so Save stays disabled.
  QTest::keyClicks(dialog->fileNameField()->lineEdit(), "   ");
  EXPECT_FALSE(dialog->saveButton()->isButtonEnabled());
  // The field now holds spaces on both sides of the name. The final path shows that they are
  // trimmed and that .JSON in capitals counts as the extension, so no second one is added.
  QTest::keyClicks(dialog->fileNameField()->lineEdit(), "night.JSON ");
  EXPECT_TRUE(dialog->saveButton()->isButtonEnabled());

  click(dialog->browseButton());
  ASSERT_TRUE(waitUntil([&] { return dialog->locationField()->text() == folder.path() + "/chosen"; }));
  click(dialog->saveButton());
  ASSERT_TRUE(waitUntil([&] { return answer->done; }));
  ASSERT_TRUE(answer->result);
  EXPECT_EQ(answer->result->fullPath(), folder.path() + "/chosen/night.JSON");
}

// A new home has no Documents folder yet: its parent is offered, and the export writes there.
TEST_F(ExportProfileDialogTest, WithoutADocumentsFolderTheOfferedFolderExistsAndTheExportWritesIntoIt) {
  // The locator is global to the process and captures this fixture. Resetting it in a destructor
  // also covers an ASSERT that leaves the test early.
  struct RestoreDocumentsLocator {
    ~RestoreDocumentsLocator() { PlatformPaths::setDocumentsDirectoryLocatorForTesting(nullptr); }
  } restore;
  PlatformPaths::setDocumentsDirectoryLocatorForTesting([this] { return folder.path() + "/Documents"; });
  loadSet();
  // Uses the default environment, so the real save dialog opens and asks the replaced locator for
  // the folder.
  QPointer<ExportProfileDialog> dialog = new ExportProfileDialog(&window);
  dialog->open();
  ASSERT_TRUE(kvtest::choose(dialog->profileDropdown(), "Profile_2"));
  click(dialog->exportButton());
  SaveProfileDialog* save = nullptr;
  // The predicate stores what it finds, so save points to the dialog as soon as the wait succeeds.
  ASSERT_TRUE(waitUntil([&] { return (save = window.findChild<SaveProfileDialog*>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return save->isFilled(); }));
  // The Documents folder does not exist, so its parent is offered; the export could not write into
  // a missing folder.
  EXPECT_EQ(save->locationField()->text(), folder.path());
  EXPECT_EQ(save->fileNameField()->text(), "Profile_2.json");
  click(save->saveButton());

  const QString written = folder.path() + "/Profile_2.json";
  ASSERT_TRUE(recorder->waitFor("Profile exported successfully to: " + written))
      << (recorder->texts().empty() ? std::string() : recorder->texts().back().toStdString());
  EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
  EXPECT_TRUE(QFile::exists(written));
}

// The folder offered is looked for off the window's thread: the dialog is up while the file system
// does not answer, and a documents folder that never answers is not offered.
TEST_F(ExportProfileDialogTest, TheSaveDialogLooksForItsFolderOffTheWindowThread) {
  const QString documents = folder.path() + "/Documents";
  SaveProfileDialog::Environment env;
  // The path is copied into the lambda, so it does not depend on when or where the lookup runs.
  env.documentsFolder = [documents] { return documents; };
  struct Case {
    bool answers;
    QString location;
    QString fileName;
  };
  // Documents is missing: its parent is offered.
  const Case cases[] = {{true, folder.path(), "Day.json"}, {false, "", "profile.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers ? "answers" : "does not answer");
    kvtest::HeldFileSystem held({documents});
    QPointer<SaveProfileDialog> dialog = new SaveProfileDialog(&window, ProfileEntity{.profileName = "Day"}, env);
    dialog->open();
    // Once the lookup is held, the checks below see the dialog in its unfilled state: open, with
    // no location and nothing to save.
    ASSERT_TRUE(waitUntil([&] { return held.waiting() == 1; }));
    EXPECT_FALSE(held.touchedOnWindowThread());
    EXPECT_FALSE(dialog->isFilled());
    EXPECT_EQ(dialog->locationField()->text(), "");
    EXPECT_FALSE(dialog->saveButton()->isButtonEnabled());
    if (c.answers) {
      held.release();
    } else {
      // Ends the lookup as timed out while its thread is still held.
      expireFileWorkForTesting();
    }
    ASSERT_TRUE(waitUntil([&] { return dialog->isFilled(); }));
    EXPECT_EQ(dialog->locationField()->text(), c.location);
    EXPECT_EQ(dialog->fileNameField()->text(), c.fileName);
    EXPECT_EQ(dialog->saveButton()->isButtonEnabled(), c.answers);
    click(dialog->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    // In the second case the lookup is still held at this point. It must be released and finished
    // before the next fixture or case holds files again.
    held.release();
    kvtest::waitUntilFileWorkEnded();
  }
}

TEST_F(ExportProfileDialogTest, SaveDialogWithoutDocumentsFolderAndCancel) {
  SaveProfileDialog::Environment env;
  // A locator that throws must not bring the dialog down; it opens with the same fallback as a
  // folder that does not answer.
  env.documentsFolder = []() -> QString { throw std::runtime_error("no home"); };
  auto answer = std::make_shared<SaveAnswer>();
  auto task = askWhereToSave(&window, {.profileName = "Day"}, env, answer);
  auto* dialog = window.findChild<SaveProfileDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->locationField()->text(), "");
  EXPECT_EQ(dialog->fileNameField()->text(), "profile.json");
  EXPECT_FALSE(dialog->saveButton()->isButtonEnabled());
  click(dialog->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return answer->done; }));
  // The answer started with a value, so it is empty only because the cancel was passed on.
  EXPECT_FALSE(answer->result);
}

// Registration connects the panel to the profile code through an installed importer and an export
// opener. The click then has to bring up the export dialog, although the panel is not given it
// directly.
TEST_F(ExportProfileDialogTest, TheFilePanelReachesTheProfileImportAndExport) {
  registerProfileViews();
  EXPECT_TRUE(std::dynamic_pointer_cast<ProfileFileImporter>(ProfileImporter::installed()));
  loadSet();
  FileContent::Environment env;
  // The capture state stays loading on purpose here, and the export button must be enabled
  // regardless.
  env.captureState = [] { return ImageCaptureAsyncState::loading(); };
  auto* panel = new FileContent(std::move(env), &window);
  panel->show();
  ASSERT_TRUE(panel->exportProfileButton()->isButtonEnabled());
  click(panel->exportProfileButton());
  ASSERT_TRUE(waitUntil([&] { return window.findChild<ExportProfileDialog*>() != nullptr; }));
  auto* dialog = window.findChild<ExportProfileDialog*>();
  EXPECT_FALSE(dialog->shownMessage());
  // The importer and the opener are global, so both are cleared to keep them from reaching later
  // tests in the same process.
  ProfileImporter::install(nullptr);
  FileContent::setExportProfileOpener(nullptr);
}

}  // namespace
}  // namespace kv
