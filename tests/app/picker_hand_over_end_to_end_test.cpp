// Every dialog that asks for a path through the application's own picker, in the running
// application (real start-up, views, simulated cameras and the real picker), in a home without
// Documents or Pictures: Cancel, Select where the picker opens and Select after going up, each
// followed by what the dialog does with the answer. One run per process.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <memory>

#include "core/platform/service_locator.h"
#include "core/platform/state/provider.h"
#include "core/utils/asset_paths.h"
#include "core/utils/platform_utils.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/profile_management/data/models/profile_model.h"
#include "features/profile_management/domain/repositories/profile_repository.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "features/profile_management/profile_test_support.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/dialogs/customize_logo_dialog.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/route_config_dialog.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/settings_menu/app_settings_menu.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"

namespace kv {
namespace {

// Takes each dialog in kRows through three rounds with the real picker: Cancel, Select in the
// folder where it opens, and Select one folder up. In each round ask() brings up the dialog and
// presses its browse control, the test body works the picker, and expectNothingChanged() or
// expectUsed() checks what the dialog did with the answer. The rounds share one running
// application, so a dialog may still be open from the round before, and ask() copes with both
// cases. ask() also leaves the old location in `before` for the Cancel check, while message counts
// taken before a click keep earlier messages from passing as new ones.
constexpr const char* kCamera = "/dev/video0";
constexpr int kWaitMs = 15000;

// The dialogs that ask for a path, and the file each one picks (none for a folder).
enum class Asker { logExport, saveLocation, importProfile, exportProfile, customLogo, routing };

// Empty file names mark an asker that wants a folder: no row is clicked in the picker, and the
// folder itself is the expected answer.
struct Row {
  Asker asker;
  // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  QString pickerTitle;
  QString fileInHome;  // picked where the picker opens
  QString fileAbove;   // picked after going up
};

// GoogleTest finds this by argument-dependent lookup. Without it, a parameter would be printed as
// raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The two file names in a row differ, so an answer from the wrong folder cannot match the expected
// path.
const Row kRows[] = {
    {Asker::logExport, "LogExport", "Save Directory", {}, {}},
    {Asker::saveLocation, "SaveLocation", "Save Directory", {}, {}},
    {Asker::importProfile, "ImportProfile", "Select JSON File", "night_profile.json", "day_profile.json"},
    {Asker::exportProfile, "ExportProfile", "Save Directory", {}, {}},
    {Asker::customLogo, "CustomLogo", "Select SVG File (.svg)", "home_logo.svg", "up_logo.svg"},
    {Asker::routing, "Routing", "Select Custom Route Config (.yaml)", "home_route.yaml", "up_route.yaml"},
};

class PickerHandOverTest : public kvtest::AppTestFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    // The base goes first, so that nothing it does to HOME can replace the value set below. With a
    // test folder of /tmp/x, the user's home is /tmp/x/user and the folder above it is /tmp/x.
    AppTestFixture::SetUp();
    // HOME is a folder of the test's own folder, so that going up from it stays inside.
    userHome = home.filePath("user");
    above = home.path();
    ASSERT_TRUE(QDir().mkpath(userHome));
    qputenv("HOME", userHome.toUtf8());
    // Only this build shows the route button that ask() presses. It is set before start(), so that
    // the views are built under it.
    if (GetParam().asker == Asker::routing) PlatformUtils::setElinuxBuildForTesting(true);
  }
  void TearDown() override {
    // The recorder was made on `window`, so it goes before the base takes the application down.
    snacks.reset();
    AppTestFixture::TearDown();
    // The override is static and would outlast this test. Clearing it is harmless for the askers
    // that never set it.
    PlatformUtils::setElinuxBuildForTesting(std::nullopt);
  }

  // The file is flushed and closed when QFile goes out of scope, so it is complete once this
  // returns.
  static void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
  }
  // Serialised through ProfileModel, so the file follows the application's own format.
  static QByteArray profileJson(const std::string& name) {
    return QByteArray::fromStdString(ProfileModel::fromEntity(kvtest::savedProfile(name)).toJson().dump(2));
  }
  // Empty when the asset cannot be opened; writePickedFiles() turns that into a failure.
  static QByteArray assetBytes(const QString& relativePath) {
    QFile file(AssetPaths::filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The files the row picks, in the home folder and in the folder above it.
  void writePickedFiles() {
    const Row& row = GetParam();
    if (row.fileInHome.isEmpty()) return;
    // This `home` holds file contents and hides the fixture's folder of the same name, which is
    // why the paths below use userHome and above.
    QByteArray home, up;
    switch (row.asker) {
      case Asker::importProfile:
        // The profile names differ, so the import message tells which of the two files was read.
        home = profileJson("Night");
        up = profileJson("Day");
        break;
      case Asker::customLogo:
        // Both places get the same picture. expectUsed() tells them apart by path.
        home = up =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" "
            "height=\"20\" fill=\"#3a7\"/></svg>";
        break;
      case Asker::routing:
        home = up = assetBytes("assets/route_config/csi2_single_camera.yaml");
        ASSERT_FALSE(home.isEmpty());
        break;
      default:
        break;
    }
    write(userHome + "/" + row.fileInHome, home);
    write(above + "/" + row.fileAbove, up);
  }

  bool pickerShown() const {
    // A closed picker can still be a child of the window until it is deleted, so finding one is
    // not enough.
    for (auto* open : window->findChildren<UnifiedFilePickerDialog*>()) {
      if (open->isOpen()) return true;
    }
    return false;
  }
  static void clickRow(UnifiedFilePickerDialog* picker, const QString& name) {
    // The name must match exactly one row, so a missing or doubled entry fails here instead of
    // clicking the wrong one.
    const auto found = picker->itemList()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates.
    QTest::mouseClick(picker->itemList()->viewport(), Qt::LeftButton, {},
                      picker->itemList()->visualItemRect(found[0]).center());
  }
  // Switches to the Tools tab only when the panel is not already shown. Null after a timeout, with
  // the failure recorded.
  FileContent* filePanel() {
    FileContent* panel = shown<FileContent>();
    if (panel) return panel;
    QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return (panel = shown<FileContent>()) != nullptr; }, kWaitMs));
    return panel;
  }
  // Waits until a dialog of type D is both found and open. After a timeout the result may be null
  // or a dialog that is not open, but the failure is already recorded.
  template <class D>
  D* waitShown() {
    D* dialog = nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<D>()) != nullptr && dialog->isOpen(); }, kWaitMs));
    return dialog;
  }
  // Empty until the capture state has data, so a caller can keep polling it.
  std::string currentMediaFolder() {
    auto capture = ProviderContainer::root().read(imageCaptureProvider);
    return capture->state().hasData() ? capture->state().value().currentDirectory : std::string();
  }
  std::string lastSnack() const {
    return snacks->texts().empty() ? std::string("no message") : snacks->texts().back().toStdString();
  }
  // `from` is the number of messages seen before the action: with 2, the search starts at the
  // third message.
  bool snackStartingWith(const QString& start, size_t from) const {
    const auto texts = snacks->texts();
    for (size_t i = from; i < texts.size(); ++i) {
      if (texts[i].startsWith(start)) return true;
    }
    return false;
  }

  // Opens the row's dialog where it is not open yet and presses the control that asks for a path.
  void ask() {
    switch (GetParam().asker) {
      case Asker::logExport: {
        // Still open after Cancel, but gone after a successful export, so the third round opens it
        // again.
        auto* dialog = shown<ExportLogDialog>();
        if (!dialog) {
          ASSERT_FALSE(logText().isEmpty()) << "app.log is written";
          kvtest::click(filePanel()->exportLogButton());
          dialog = waitShown<ExportLogDialog>();
          ASSERT_NE(dialog, nullptr);
        }
        before = dialog->locationField()->text();
        kvtest::click(dialog->browseButton());
        break;
      }
      case Asker::saveLocation:
        // This asker has no dialog of its own; its location is the folder held by the capture
        // state.
        before = QString::fromStdString(currentMediaFolder());
        kvtest::click(filePanel()->chooseFolderButton());
        break;
      case Asker::importProfile: {
        FileContent* panel = filePanel();
        ASSERT_NE(panel, nullptr);
        // The button may still be disabled when the panel appears, and the picker opens only from
        // an enabled one.
        ASSERT_TRUE(kvtest::waitUntil([&] { return panel->importButton()->isButtonEnabled(); }, kWaitMs));
        kvtest::click(panel->importButton());
        break;
      }
      case Asker::exportProfile: {
        auto* save = shown<SaveProfileDialog>();
        if (!save) {
          kvtest::click(filePanel()->exportProfileButton());
          auto* exporter = waitShown<ExportProfileDialog>();
          ASSERT_NE(exporter, nullptr);
          ASSERT_TRUE(kvtest::waitUntil([&] { return exporter->profileDropdown()->isVisible(); }, kWaitMs));
          // The profile that prepareStore() put into the repository.
          ASSERT_TRUE(kvtest::choose(exporter->profileDropdown(), "Night"));
          kvtest::click(exporter->exportButton());
          save = waitShown<SaveProfileDialog>();
          ASSERT_NE(save, nullptr);
        }
        // The location must be read after the dialog has filled its fields, or `before` would hold
        // a text that Cancel is not expected to leave behind.
        ASSERT_TRUE(kvtest::waitUntil([&] { return save->isFilled(); }, kWaitMs));
        before = save->locationField()->text();
        kvtest::click(save->browseButton());
        break;
      }
      case Asker::customLogo: {
        auto* dialog = shown<CustomizeLogoDialog>();
        if (!dialog) {
          ASSERT_NE(clickSettingsMenuItem("Customize Logo"), nullptr);
          dialog = waitShown<CustomizeLogoDialog>();
          ASSERT_NE(dialog, nullptr);
          // The custom card is tapped only in a newly opened dialog; one left open by Cancel still
          // has it selected.
          kvtest::click(dialog->card(LogoMode::customSvg)->tapRow());
        }
        before = dialog->svgField()->text();
        kvtest::click(dialog->svgField()->browseButton());
        break;
      }
      case Asker::routing: {
        auto* dialog = shown<RouteConfigDialog>();
        if (!dialog) {
          CameraInformation* information = shown<CameraInformation>();
          ASSERT_NE(information, nullptr);
          // Null unless SetUp() has switched on the embedded-Linux build.
          ASSERT_NE(information->routeConfigButton(), nullptr) << "the embedded-Linux build shows the button";
          kvtest::click(information->routeConfigButton());
          dialog = waitShown<RouteConfigDialog>();
          ASSERT_NE(dialog, nullptr);
          kvtest::click(dialog->customCard()->tapRow());
        }
        before = dialog->customField()->text();
        kvtest::click(dialog->customField()->browseButton());
        break;
      }
    }
  }

  // After Cancel: the dialog that asked is as it was.
  void expectNothingChanged(size_t snacksBefore) {
    ASSERT_TRUE(kvtest::waitUntil([&] { return !pickerShown(); }, kWaitMs));
    // An unwanted change has no event to wait for, so it is given a little time to show up before
    // the checks.
    kvtest::pump(100);
    switch (GetParam().asker) {
      case Asker::logExport:
        ASSERT_NE(shown<ExportLogDialog>(), nullptr);
        EXPECT_EQ(shown<ExportLogDialog>()->locationField()->text(), before);
        break;
      case Asker::saveLocation:
        EXPECT_EQ(QString::fromStdString(currentMediaFolder()), before);
        break;
      // Import has no location field to compare, so only the message count below can reveal a
      // change.
      case Asker::importProfile:
        break;
      case Asker::exportProfile:
        ASSERT_NE(shown<SaveProfileDialog>(), nullptr);
        EXPECT_EQ(shown<SaveProfileDialog>()->locationField()->text(), before);
        break;
      case Asker::customLogo:
        ASSERT_NE(shown<CustomizeLogoDialog>(), nullptr);
        EXPECT_EQ(shown<CustomizeLogoDialog>()->svgField()->text(), before);
        break;
      case Asker::routing:
        ASSERT_NE(shown<RouteConfigDialog>(), nullptr);
        EXPECT_EQ(shown<RouteConfigDialog>()->customField()->text(), before);
        break;
    }
    EXPECT_EQ(snacks->texts().size(), snacksBefore) << lastSnack();
  }

  // After Select: the dialog uses `chosen` (a file written, a location set, a file read); `from`
  // counts the messages shown before Select.
  void expectUsed(const QString& chosen, const QString& pickedName, size_t from) {
    switch (GetParam().asker) {
      case Asker::logExport: {
        auto* dialog = shown<ExportLogDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->locationField()->text() == chosen; }, kWaitMs));
        // Read before the export, because the dialog is destroyed when it succeeds.
        const QString name = dialog->fileNameField()->text();
        ASSERT_TRUE(dialog->exportButton()->isButtonEnabled())
            << dialog->listedLines().size() << " " << name.toStdString() << " " << dialog->isExporting();
        // A QPointer turns null when its object is deleted, so the end of the dialog can be
        // watched without touching the raw pointer again.
        QPointer<ExportLogDialog> watched(dialog);
        kvtest::click(dialog->exportButton());
        ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }, kWaitMs)) << lastSnack();
        EXPECT_TRUE(snackStartingWith("Successfully exported ", from));
        // For the folder /tmp/x/user the message has to end in "to: /tmp/x/user", with the file
        // name just before it.
        EXPECT_TRUE(snacks->texts().back().endsWith(" as " + name + " to: " + chosen))
            << snacks->texts().back().toStdString();
        EXPECT_TRUE(QFileInfo(chosen + "/" + name).isFile());
        break;
      }
      case Asker::saveLocation:
        // The folder takes effect on Select alone, with no second button to press.
        ASSERT_TRUE(kvtest::waitUntil([&] { return currentMediaFolder() == chosen.toStdString(); }, kWaitMs))
            << currentMediaFolder();
        break;
      case Asker::importProfile: {
        // The file name decides the expected profile: night_profile.json holds "Night", and the
        // other row entry, day_profile.json, holds "Day".
        const QString profile = pickedName == "night_profile.json" ? "Night" : "Day";
        ASSERT_TRUE(
            kvtest::waitUntil([&] { return snackStartingWith("Profile \"" + profile + "\" imported", from); }, kWaitMs))
            << lastSnack();
        break;
      }
      case Asker::exportProfile: {
        auto* save = shown<SaveProfileDialog>();
        ASSERT_NE(save, nullptr);
        ASSERT_TRUE(kvtest::waitUntil([&] { return save->locationField()->text() == chosen; }, kWaitMs));
        kvtest::click(save->saveButton());
        // The name is taken while the dialog is still there, since it closes after a successful
        // save.
        const QString written = chosen + "/" + save->fileNameField()->text();
        ASSERT_TRUE(kvtest::waitUntil(
            [&] { return snackStartingWith("Profile exported successfully to: " + written, from); }, kWaitMs))
            << lastSnack();
        EXPECT_TRUE(QFileInfo(written).isFile());
        // Waiting for the dialog to go keeps the next ask() from finding it on its way out and
        // reusing it.
        ASSERT_TRUE(kvtest::waitUntil([&] { return shown<SaveProfileDialog>() == nullptr; }, kWaitMs));
        break;
      }
      case Asker::customLogo: {
        auto* dialog = shown<CustomizeLogoDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->svgField()->text() == chosen; }, kWaitMs));
        // The path appearing in the field is not enough; OK must be enabled before it is clicked.
        ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->okButton()->isButtonEnabled(); }, kWaitMs));
        kvtest::click(dialog->okButton());
        auto logo = ProviderContainer::root().read(logoProvider);
        ASSERT_TRUE(kvtest::waitUntil([&] { return logo->customSvgPath() == chosen; }, kWaitMs));
        // As with the save dialog, the next round has to start from a newly opened one.
        ASSERT_TRUE(kvtest::waitUntil([&] { return shown<CustomizeLogoDialog>() == nullptr; }, kWaitMs));
        // The window shows the picked picture.
        auto shownLogo = [&]() -> CustomSvgLogo* {
          // The window may hold several logo views, so only a visible one with the picked path
          // counts. It is looked up afresh on every poll, as the view may be replaced meanwhile.
          for (auto* view : window->findChildren<CustomSvgLogo*>()) {
            if (view->path() == chosen && view->isVisible()) return view;
          }
          return nullptr;
        };
        ASSERT_TRUE(kvtest::waitUntil([&] { return shownLogo() && !shownLogo()->isLoading(); }, kWaitMs));
        // The wait above ends when loading stops, whether it succeeded or failed, so the result is
        // checked separately.
        EXPECT_TRUE(shownLogo()->isLoaded());
        EXPECT_EQ(shownLogo()->loadError(), nullptr) << "the window shows \"SVG Load Error\"";
        break;
      }
      case Asker::routing: {
        auto* dialog = shown<RouteConfigDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->customField()->text() == chosen; }, kWaitMs));
        ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->activateButton()->isButtonEnabled(); }, kWaitMs));
        kvtest::click(dialog->activateButton());
        // Both Select rounds produce the same text. Without `from`, the second round's message
        // would satisfy the third round before its activation had finished.
        ASSERT_TRUE(
            kvtest::waitUntil([&] { return snackStartingWith("Route config activated successfully", from); }, kWaitMs))
            << lastSnack();
        break;
      }
    }
  }

  void prepareStore() {
    // Only the export needs a profile in the store beforehand; import brings its own file.
    if (GetParam().asker != Asker::exportProfile) return;
    auto camera = mainCamera();
    ASSERT_TRUE(camera.has_value());
    auto repository = sl.get<ProfileRepository>();
    // Profiles are stored under the camera's device name, so a main camera must have been chosen
    // by now.
    ASSERT_TRUE(kvtest::run(repository->importProfile(camera->deviceName(), kvtest::savedProfile("Night"))).isRight());
    // The profile went straight into the repository, so the notifier has to reload before the
    // views can offer it.
    kvtest::run(ProviderContainer::root().read(profileNotifierProvider)->loadProfiles(camera->deviceName()));
  }

  QString userHome;
  QString above;
  // What the asking dialog showed just before the picker was opened. Import has no such value and
  // leaves this untouched.
  QString before;
  // Made after start(), since it needs the window.
  std::unique_ptr<kvtest::SnackbarRecorder> snacks;
};

TEST_P(PickerHandOverTest, CancelSelectWhereItOpensAndSelectAfterGoingUpEachReachTheDialog) {
  const Row& row = GetParam();
  // The picker is expected to open in the home folder itself, so neither of these folders may be
  // there.
  ASSERT_FALSE(QFileInfo::exists(userHome + "/Documents"));
  ASSERT_FALSE(QFileInfo::exists(userHome + "/Pictures"));
  // Written before the application starts, so the files are in place whenever the picker lists a
  // folder.
  writePickedFiles();
  // A fatal assertion in a helper leaves only that helper, so the test body has to ask before it
  // goes on.
  if (HasFatalFailure()) return;
  start();
  if (HasFatalFailure()) return;
  snacks = std::make_unique<kvtest::SnackbarRecorder>(window);
  chooseReadyCamera(kCamera);
  if (HasFatalFailure()) return;
  prepareStore();
  if (HasFatalFailure()) return;

  // Cancel: nothing changes.
  {
    SCOPED_TRACE("Cancel");
    ask();
    if (HasFatalFailure()) return;
    UnifiedFilePickerDialog* picker = pickerListing(userHome, kWaitMs);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->titleLabel()->text(), row.pickerTitle);
    // Counted with the picker already open, so messages caused by opening the dialog are not
    // blamed on Cancel.
    const size_t snacksBefore = snacks->texts().size();
    kvtest::click(picker->cancelButton());
    expectNothingChanged(snacksBefore);
    if (HasFatalFailure()) return;
  }
  // Select where the picker opens.
  {
    SCOPED_TRACE("Select where it opens");
    ask();
    if (HasFatalFailure()) return;
    UnifiedFilePickerDialog* picker = pickerListing(userHome, kWaitMs);
    ASSERT_NE(picker, nullptr);
    // A folder asker selects nothing: confirming returns the folder being listed.
    if (!row.fileInHome.isEmpty()) clickRow(picker, row.fileInHome);
    ASSERT_TRUE(kvtest::waitUntil([&] { return picker->isConfirmEnabled(); }, kWaitMs));
    const size_t shownBefore = snacks->texts().size();
    kvtest::click(picker->confirmButton());
    // For CustomLogo this expects the home folder's path followed by /home_logo.svg; for
    // LogExport, the home folder alone.
    expectUsed(row.fileInHome.isEmpty() ? userHome : userHome + "/" + row.fileInHome, row.fileInHome, shownBefore);
    if (HasFatalFailure()) return;
  }
  // Select after going up.
  {
    SCOPED_TRACE("Select after going up");
    ask();
    if (HasFatalFailure()) return;
    // The picker must open in the home folder again, whatever was chosen in the round before.
    UnifiedFilePickerDialog* picker = pickerListing(userHome, kWaitMs);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->upButton()->isClickable());
    kvtest::click(picker->upButton());
    // Fetched again once the parent folder is listed, so that no row is clicked in the old
    // listing.
    picker = pickerListing(above, kWaitMs);
    ASSERT_NE(picker, nullptr);
    if (!row.fileAbove.isEmpty()) clickRow(picker, row.fileAbove);
    ASSERT_TRUE(kvtest::waitUntil([&] { return picker->isConfirmEnabled(); }, kWaitMs));
    const size_t shownBefore = snacks->texts().size();
    kvtest::click(picker->confirmButton());
    expectUsed(row.fileAbove.isEmpty() ? above : above + "/" + row.fileAbove, row.fileAbove, shownBefore);
    if (HasFatalFailure()) return;
  }

  // Closes the application through its own title bar, which shows that the picker rounds left it
  // able to quit: exactly one exit, with code 0.
  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, kWaitMs));
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

// Uses the row's name in place of an index, giving names that end in /LogExport or /Routing.
INSTANTIATE_TEST_SUITE_P(EveryAsker, PickerHandOverTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
