/*
 * Runs the profile panel against the fixture's real repository and store file, and checks its
 * messages, its controls and what ends up in the file. Reading the camera's settings, applying a
 * profile and publishing the result are faked, so no device is needed. Each test sets the main
 * camera, builds the panel and waits for the holder to carry that camera's profiles before it
 * clicks, since a click during the first load would act on another state. The device name picks
 * the entry in the store, while the device path decides whether a camera change causes a reload.
 */
#include "features/profile_management/presentation/widgets/profile_settings_content.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/widgets/profile_widget_fixture.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using kvtest::click;
using kvtest::run;
using kvtest::waitUntil;

// Gives an initialized camera, which the panel needs to offer its controls; the theme test
// switches that field off to get the inactive box.
CameraEntity settingsCamera(const std::string& name, const std::string& path) {
  CameraFields fields;
  fields.deviceName = name;
  fields.devicePath = path;
  fields.isInitialized = true;
  return CameraEntity(fields);
}

// Replaces the whole apply step. The base class gets three null dependencies, which is enough
// because call() never goes to it.
class FakeApply : public ApplyProfileUseCase {
 public:
  FakeApply() : ApplyProfileUseCase(nullptr, nullptr, nullptr) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera, ProfileEntity profile) override {
    // Noted before the failure check, so the list holds attempts; an empty list proves that the
    // panel stopped before the use case.
    applied.push_back(profile.profileName);
    if (failWith) co_return failure<CameraEntity>(ProfileFailure(*failWith));
    // The changed index lets the first test recognise the published camera as this result, because
    // settingsCamera() does not set one.
    co_return success(camera.copyWith({.selectedFormatIndex = 1}));
  }
  std::vector<std::string> applied;
  std::optional<std::string> failWith;
};

// Fixture whose callbacks read its fields at call time, so a test can make the next save or apply
// fail without building a new panel.
class ProfileSettingsContentTest : public kvtest::ProfileWidgetFixture {
 protected:
  void SetUp() override {
    ProfileWidgetFixture::SetUp();
    mainCamera = MainCameraValue::data(settingsCamera("KV-0821-C12", "/dev/video0"));
    // Hands out the same object each time, so setting failWith later affects the instance the
    // panel uses.
    root.container().overrideProvider(applyProfileUseCaseProvider, [this](Ref&) { return apply; });
  }

  ProfileSettingsContent* makePanel() {
    ProfileSettingsContent::Environment env;
    // Skips reading the device but stores through the real repository, under the camera's name. A
    // failure returns before anything is written.
    env.saveCurrentSettings = [this](CameraEntity cam, std::string name) -> QCoro::Task<Result<CameraProfileEntity>> {
      if (saveFailure) co_return failure<CameraProfileEntity>(*saveFailure);
      ProfileEntity profile = kvtest::savedProfile(name);
      // Normally the camera's own name, which makes the profile compatible; savedProduct replaces
      // it to imitate a profile taken from another model.
      profile.settings->productName = savedProduct.value_or(cam.deviceName());
      co_return co_await repository->saveProfileWithSettings(cam.deviceName(), profile);
    };
    env.publishCamera = [this](ProviderContainer&, const CameraEntity& cam) { published.push_back(cam); };
    env.refreshProperties = [this](ProviderContainer&, const CameraEntity&) -> QCoro::Task<> {
      ++refreshes;
      co_return;
    };
    auto* panel = new ProfileSettingsContent(std::move(env), &window);
    panel->setGeometry(0, 0, 600, 60);
    panel->show();
    return panel;
  }

  std::shared_ptr<FakeApply> apply = std::make_shared<FakeApply>();
  std::optional<Failure> saveFailure;
  std::optional<std::string> savedProduct;
  std::vector<CameraEntity> published;
  int refreshes = 0;
};

TEST_F(ProfileSettingsContentTest, AddSaveAndActivateAProfile) {
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "KV-0821-C12"; }));
  EXPECT_TRUE(panel->inactiveBox()->isVisible());
  // With no profile yet only one control is on, and the next step shows that adding works. The
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(panel->controls(), (ProfilePanelControls{false, true, false, false, false}));

  click(panel->addButton());
  auto message = next();
  EXPECT_EQ(message.text, "Added \"Profile_1\" for KV-0821-C12 (Total: 1 profiles)");
  EXPECT_FALSE(message.isError);
  EXPECT_TRUE(panel->profileDropdown()->isVisible());
  EXPECT_EQ(panel->profileDropdown()->shownText(), "Profile_1");
  // A profile just added has no settings to apply, so activation stays off until the save below.
  EXPECT_FALSE(panel->activateButton()->isButtonEnabled());

  click(panel->saveButton());
  EXPECT_EQ(next().text, "Profile \"Profile_1\" saved successfully for KV-0821-C12");
  EXPECT_TRUE(panel->activateButton()->isButtonEnabled());

  click(panel->activateButton());
  message = next();
  EXPECT_EQ(message.text, "Profile \"Profile_1\" applied successfully");
  EXPECT_FALSE(message.isError);
  EXPECT_EQ(apply->applied, std::vector<std::string>{"Profile_1"});
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].selectedFormatIndex(), 1);
  // One activation publishes the camera once and refreshes its properties once.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(ProfileSettingsContentTest, AddOnAStoreFileThatDoesNotAnswerLeavesTheWindowGoingAndLogsTheFile) {
  auto* panel = makePanel();
  // The panel's first load has read (and made) the store before the file system stops answering.
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "KV-0821-C12" && !holder()->state().isLoading(); }));
  const QByteArray before = fileBytes();
  kvtest::LogCapture log;
  // From here on, work on the store file is held up until release().
  kvtest::HeldFileSystem held({path});
  click(panel->addButton());
  // Waits until the add has really reached the held file; expiring earlier would not test a stuck
  // operation.
  ASSERT_TRUE(waitUntil([&] { return held.waiting() == 1; }));
  // The file work must not run on the window's thread, or the whole interface would freeze with
  // it.
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_TRUE(recorder->messages().empty());
  // Ends the wait at once instead of letting it run its course; the logged text still names the 10
  // s limit.
  expireFileWorkForTesting();
  const auto message = next();
  // The user sees only the kind of failure, while the file and the reason go to the log.
  EXPECT_EQ(message.text, "Profile operation failed: ProfileFailure");
  EXPECT_TRUE(message.isError);
  EXPECT_TRUE(log.contains("Profile operation failed: Failed to add profile: " + path.toStdString() +
                           ": the file system did not answer within 10 s"));
  held.release();
  // The late work has to finish before the file is compared; otherwise a write arriving after the
  // check would go unnoticed.
  EXPECT_TRUE(waitUntil([] { return stuckFileWorkCount() == 0; }));
  EXPECT_EQ(fileBytes(), before) << "the add its caller was told failed changed nothing";
}

TEST_F(ProfileSettingsContentTest, FailedDeleteAndSaveShowOnlyTheirRedMessages) {
  run(repository->addProfile("KV-0821-C12"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->state().profileSet().has_value(); }));

  // The store holds a single profile, so the panel refuses and names the rule.
  click(panel->deleteButton());
  auto message = next();
  EXPECT_EQ(message.text, "Cannot delete the last profile. At least one profile must remain.");
  EXPECT_TRUE(message.isError);

  click(panel->addButton());
  // Takes the message of the addition, so that the next one read belongs to the deletion.
  next();
  // Set only after the second profile exists: with one profile the last-profile rule would answer
  // first and the write would not be tried.
  dataSource->setWriteFailureForTesting("disk full");
  const QByteArray before = fileBytes();
  click(panel->deleteButton());
  message = next();
  EXPECT_EQ(message.text, "Profile operation failed: ProfileFailure");
  EXPECT_TRUE(message.isError);
  // Time for a wrong second message to arrive; the total must still equal the number taken.
  kvtest::pump(50);
  EXPECT_EQ(recorder->messages().size(), seen) << "no green message after a failed deletion";
  EXPECT_EQ(fileBytes(), before);

  // After a reload the panel works again; a failed save shows only its red message.
  dataSource->setWriteFailureForTesting(std::nullopt);
  run(holder()->loadProfiles("KV-0821-C12"));
  saveFailure = ProfileFailure("Camera KV-0821-C12 not found");
  click(panel->saveButton());
  message = next();
  EXPECT_EQ(message.text, "Failed to save profile: Camera KV-0821-C12 not found");
  EXPECT_TRUE(message.isError);
  kvtest::pump(50);
  EXPECT_EQ(recorder->messages().size(), seen);
}

TEST_F(ProfileSettingsContentTest, AProfileOfAnotherCameraModelIsNotApplied) {
  run(repository->addProfile("KV-0821-C12"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->state().profileSet().has_value(); }));
  // The profile is stored under this camera's name but carries another product name, so the
  // refusal comes from comparing the settings, not from the store key.
  savedProduct = "KV-0822-X";
  click(panel->saveButton());
  next();
  click(panel->activateButton());
  const auto message = next();
  EXPECT_EQ(message.text, "Profile is not compatible with current camera.\nProfile: KV-0822-X\nCamera: KV-0821-C12");
  EXPECT_TRUE(message.isError);
  // The comparison comes before the use case, which was therefore not called at all.
  EXPECT_TRUE(apply->applied.empty());
}

TEST_F(ProfileSettingsContentTest, AFailedApplySaysItsPrefixOnce) {
  run(repository->addProfile("KV-0821-C12"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->state().profileSet().has_value(); }));
  // Activation needs a profile with settings, so one is saved first and its message taken.
  click(panel->saveButton());
  next();
  // Pairs of the use case's error and the text shown. The first already begins with the prefix and
  // stays as it is; the second lacks it and gets it added.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The use case names the action itself for an unexpected error.
      {"Failed to apply profile: Exception: camera went away", "Failed to apply profile: Exception: camera went away"},
      {"Invalid control mode in profile: RAW", "Failed to apply profile: Invalid control mode in profile: RAW"},
  };
  for (const auto& [failure, shown] : cases) {
    apply->failWith = failure;
    click(panel->activateButton());
    const auto message = next();
    EXPECT_EQ(message.text.toStdString(), shown);
    EXPECT_TRUE(message.isError);
  }
  EXPECT_TRUE(published.empty());
}

TEST_F(ProfileSettingsContentTest, AStaleSetOfAnotherCameraIsReloadedBeforeActing) {
  // Two profiles for each camera, so that a deletion would be allowed on either and only the
  // stored entries can tell which one was hit.
  run(repository->addProfile("CamA"));
  run(repository->addProfile("CamA"));
  run(repository->addProfile("CamB"));
  run(repository->addProfile("CamB"));
  run(holder()->loadProfiles("CamA"));
  // Camera B became the main camera before the panel was built.
  mainCamera = MainCameraValue::data(settingsCamera("CamB", "/dev/video2"));
  const QByteArray before = fileBytes();
  // Camera A's entry as text, to prove later that deleting from camera B left it alone.
  const std::string entryA = kvtest::Json::parse(before.toStdString())["CamA"].dump();

  auto* panel = makePanel();
  // The holder still has A's set when the panel is built; the panel has to notice the other name
  // and load B's before a click may act.
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "CamB" && holder()->state().hasData(); }));
  click(panel->deleteButton());
  // The profile added last is the current one, so Profile_2 goes and one profile remains for B.
  EXPECT_EQ(next().text, "Deleted profile \"Profile_2\" from CamB");
  const kvtest::Json after = kvtest::Json::parse(fileBytes().toStdString());
  EXPECT_EQ(after["CamA"].dump(), entryA);
  EXPECT_EQ(after["CamB"]["profiles"].size(), 1u);

  // Camera A again while the panel is hidden: shown again, it shows A's set.
  panel->hide();
  // No cameraChanged() follows here, so showing the panel again must itself find out that the
  // loaded set is of another camera.
  mainCamera = MainCameraValue::data(settingsCamera("CamA", "/dev/video0"));
  panel->show();
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "CamA" && holder()->state().hasData(); }));
  EXPECT_EQ(holder()->state().profileSet()->profileNames(), (std::vector<std::string>{"Profile_1", "Profile_2"}));
  EXPECT_EQ(panel->profileDropdown()->shownText(), "Profile_2");
}

TEST_F(ProfileSettingsContentTest, CameraChangesReloadOnlyForANewDevicePath) {
  // Gives CamB a profile to show, while the first camera has none; the visible dropdown then
  // proves that the set was changed.
  run(repository->addProfile("CamB"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "KV-0821-C12"; }));
  mainCamera = MainCameraValue::data(settingsCamera("CamB", "/dev/video2"));
  // Assigning mainCamera only changes the value; this call tells the panel about it.
  cameraChanged();
  ASSERT_TRUE(waitUntil([&] { return holder()->deviceName() == "CamB" && holder()->state().hasData(); }));
  EXPECT_TRUE(panel->profileDropdown()->isVisible());

  // The same device path with a new format keeps the set.
  std::vector<ProfileSetState::Kind> kinds;
  // Any reload would pass through at least one new state and so leave an entry in kinds.
  holder()->listen([&](const ProfileSetState&, const ProfileSetState& next) { kinds.push_back(next.kind()); });
  mainCamera = MainCameraValue::data(settingsCamera("CamB", "/dev/video2").copyWith({.selectedFormatIndex = 3}));
  cameraChanged();
  kvtest::pump(20);
  EXPECT_TRUE(kinds.empty());

  // No camera: everything is disabled.
  mainCamera = MainCameraValue::data(std::nullopt);
  cameraChanged();
  // A default-made value stands for all controls off. There is no wait, so the panel must react
  // within cameraChanged().
  EXPECT_EQ(panel->controls(), ProfilePanelControls{});
  EXPECT_TRUE(panel->inactiveBox()->isVisible());
  EXPECT_FALSE(panel->addButton()->isButtonEnabled());
}

TEST_F(ProfileSettingsContentTest, RenameTrimsTheTextAndBlankKeepsTheName) {
  run(repository->addProfile("KV-0821-C12"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->state().profileSet().has_value(); }));

  click(panel->renameButton());
  ASSERT_TRUE(panel->renameField());
  EXPECT_EQ(panel->renameField()->text(), "Profile_1");
  panel->renameField()->clear();
  QTest::keyClicks(panel->renameField(), "   ");
  // Return closes the field at once, but three spaces trim to nothing, so no rename is made and
  // the old name stays.
  QTest::keyClick(panel->renameField(), Qt::Key_Return);
  EXPECT_FALSE(panel->renameField());
  kvtest::pump(20);
  EXPECT_EQ(holder()->state().profileSet()->profileNames(), std::vector<std::string>{"Profile_1"});

  click(panel->renameButton());
  ASSERT_TRUE(panel->renameField());
  panel->renameField()->clear();
  QTest::keyClicks(panel->renameField(), "  Night  ");
  // Losing the focus keeps the field open.
  panel->addButton()->setFocus();
  EXPECT_TRUE(panel->renameField());
  QTest::keyClick(panel->renameField(), Qt::Key_Return);
  // The data check comes first because the set is dereferenced after it, and it may be absent
  // while the rename is reloading.
  ASSERT_TRUE(waitUntil([&] {
    return holder()->state().hasData() &&
           holder()->state().profileSet()->profileNames() == std::vector<std::string>{"Night"};
  }));
  EXPECT_EQ(panel->profileDropdown()->shownText(), "Night");
}

TEST_F(ProfileSettingsContentTest, ALongNameEndsWithItsEllipsisBeforeTheRenameButton) {
  run(repository->addProfile("KV-0821-C12"));
  auto* panel = makePanel();
  ASSERT_TRUE(waitUntil([&] { return holder()->state().profileSet().has_value(); }));
  // The piece has 20 characters, so 13 of them give 260, cut to 244: far wider than the 600 pixel
  // panel can show.
  const QString name = QString("Outdoor_night_shift_").repeated(13).left(244);
  ASSERT_EQ(name.size(), 244);

  click(panel->renameButton());
  ASSERT_TRUE(panel->renameField());
  panel->renameField()->clear();
  QTest::keyClicks(panel->renameField(), name);
  QTest::keyClick(panel->renameField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    return holder()->state().hasData() &&
           holder()->state().profileSet()->profileNames() == std::vector<std::string>{name.toStdString()};
  }));
  ThemedDropdown<int>* dropdown = panel->profileDropdown();
  // The dropdown still reports the full name; shortening happens only in what its label draws.
  ASSERT_EQ(dropdown->shownText(), name);
  // Searching direct children only keeps labels nested deeper in the dropdown from being found
  // instead.
  auto* label = dropdown->findChild<ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(label, nullptr);
  ActionButton* rename = panel->renameButton();
  // Compares the label's last pixel column with the button's left edge, both in panel coordinates.
  // A label of width 300 starting at 100 ends at 399, so the button may begin at 400. The wait
  // allows for a layout that settles later.
  ASSERT_TRUE(waitUntil([&] {
    const int labelRight = label->mapTo(panel, QPoint(label->width() - 1, 0)).x();
    return label->isVisible() && labelRight < rename->mapTo(panel, QPoint(0, 0)).x();
  })) << "the name runs under the rename button";
  // The ellipsis is the single character U+2026, not three dots.
  EXPECT_TRUE(label->displayedText().endsWith(QChar(0x2026))) << label->displayedText().toStdString();
  EXPECT_TRUE(rename->isVisible());
}

// The inactive dropdown and the rename field are filled with the button colour of the theme shown
// now, also after the theme changed while they were shown.
TEST_F(ProfileSettingsContentTest, TheInactiveDropdownAndTheRenameFieldTakeTheThemesButtonColour) {
  struct Case {
    const ThemeColors& theme;
    QRgb button;
  };
  const std::vector<Case> cases = {
      {PredefinedThemes::dreamPurple(), 0xFF6A1B9A},
      {PredefinedThemes::mountainGreen(), 0xFF394B46},
      {PredefinedThemes::oceanBlue(), 0xFF224E73},
  };
  // Inside the box, clear of its border, icons and text.
  const auto fillOf = [](QWidget* box) {
    return box->grab().toImage().pixelColor(box->width() / 2, box->height() - 4).name(QColor::HexArgb).toStdString();
  };
  run(repository->addProfile("KV-0821-C12"));
  CameraFields opening = settingsCamera("KV-0821-C12", "/dev/video0").fields();
  // A camera that is not yet initialized keeps the inactive box on show although a profile is
  // stored for it.
  opening.isInitialized = false;
  mainCamera = MainCameraValue::data(CameraEntity(opening));
  auto* panel = makePanel();
  ASSERT_TRUE(panel->inactiveBox()->isVisible());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme.name.toStdString());
    // The panel is not rebuilt between themes, so a colour read only once at construction would
    // fail from the second case on.
    run(root.theme()->changeTheme(c.theme));
    EXPECT_EQ(fillOf(panel->inactiveBox()), argb(c.button).name(QColor::HexArgb).toStdString());
  }

  mainCamera = MainCameraValue::data(settingsCamera("KV-0821-C12", "/dev/video0"));
  cameraChanged();
  // Dropdown and rename button become usable only after the change has been worked through; an
  // earlier click would open no field.
  ASSERT_TRUE(waitUntil([&] { return panel->profileDropdown()->isVisible() && panel->renameButton()->isClickable(); }));
  click(panel->renameButton());
  ASSERT_TRUE(panel->renameField());
  // The same field stays open through all three themes, so it has to take each new colour while
  // being edited.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme.name.toStdString());
    run(root.theme()->changeTheme(c.theme));
    EXPECT_EQ(fillOf(panel->renameField()), argb(c.button).name(QColor::HexArgb).toStdString());
  }
}

}  // namespace
}  // namespace kv
