/*
 * Drives the firmware dialogs with real mouse and key events inside one visible window, while the
 * work behind them is replaced through provider overrides. A scripted UVC updater plays back the
 * events a test gives it and records its calls, so a test sets the script before the click that
 * starts a run and reads the calls afterwards. A derived fixture adds a temporary home, a local
 * HTTP server and a snackbar recorder, so that downloads and file pickers run from end to end.
 * Dialog results come back through coroutines: a test keeps the task, acts on the dialog, then
 * polls until the expected state appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/platform/service_locator.h"
#include "core/utils/platform_paths.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "features/firmware_management/presentation/widgets/firmware_progress_ring.h"
#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"
#include "support/recorded_delays.h"
#include "support/scripted_uvc_update.h"
#include "support/selected_camera_stub.h"
#include "support/temporary_home.h"

namespace kv {
namespace {

using Event = FirmwareUpdateProgressEntity;
using kvtest::ScriptedUvcUpdate;

// The last event of a successful UVC update.
Event uvcSuccess() {
  return Event{.state = FirmwareUpdateState::success,
               .step = std::nullopt,
               .progress = 100,
               .errorMessage = std::nullopt,
               .headerText = "Congrats!",
               .subheaderText = "Updated Successfully! Please select the camera to refresh.",
               .isDeterminate = false};
}

// Themed buttons give their text through their config, plain Qt buttons through text(). A widget
// of neither kind adds nothing, so a comparison with the expected list would then fail on its
// length.
std::vector<QString> buttonTexts(const FirmwareUpdateDialog& dialog) {
  std::vector<QString> texts;
  for (QWidget* button : dialog.buttons()) {
    if (auto* themed = qobject_cast<ThemedTextButton*>(button)) texts.push_back(themed->config().text);
    // The second cast leaves out themed buttons, so that one which is also a QAbstractButton isn't
    // listed twice.
    if (auto* plain = qobject_cast<QAbstractButton*>(button); plain && !qobject_cast<ThemedTextButton*>(button))
      texts.push_back(plain->text());
  }
  return texts;
}

// Member order matters here. The selection stub is built from the container, so root has to be
// declared before it, and the window comes last so that it and its child dialogs are destroyed
// while the container still exists.
class FirmwareViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1400, 900);
    window.show();
    // The provider hands out the same object the fixture holds, so a script set in a test reaches
    // the dialog, and the calls it records can be read back from the member.
    root.container().overrideProvider(uvcFirmwareUpdateUseCaseProvider,
                                      [this](Ref&) -> std::shared_ptr<UvcFirmwareUpdateUseCase> { return uvc; });
    // A null use case is enough because no test here starts a sensor update; the sensor lists are
    // only displayed and clicked.
    root.container().overrideProvider(sensorFirmwareUpdateUseCaseProvider,
                                      [](Ref&) -> std::shared_ptr<SensorFirmwareUpdateUseCase> { return nullptr; });
    // The lambda reads the member when the provider is evaluated, not at this point, so a test can
    // still set the flag after SetUp as long as it does so before creating its dialog.
    root.container().overrideProvider(firmwareOfflineModeProvider, [this](Ref&) { return offline; });
    selection.select(kvtest::selectedCamera("/dev/video0"));
  }

  kvtest::RootScope root;
  kvtest::SelectedCameraStub selection{root.container()};
  std::shared_ptr<ScriptedUvcUpdate> uvc = std::make_shared<ScriptedUvcUpdate>();
  bool offline = false;
  QWidget window;
};

// Walks one dialog through confirmation, progress, error, retry and cancel. The updater runs three
// times in total: once directly through the notifier, once from the confirm button and once from
// "Try Again".
TEST_F(FirmwareViewsTest, TheUpdateDialogStartsFreshShowsTheRunAndRefusesToCloseWhileUpdating) {
  auto notifier = root.container().read(firmwareUpdateProvider);
  uvc->script = {Event::error("earlier")};
  // Leaves the shared notifier in its error state before a dialog exists. If the dialog took over
  // that state, it would open on "Error" instead of the confirmation that is awaited below.
  kvtest::run(notifier->startUvcUpdate({.camera = kvtest::selectedCamera("/dev/video0")}));
  ASSERT_EQ(notifier->state().headerText, "Error");

  std::optional<bool> result;
  // The result is itself an optional, so an empty one can't tell "still open" from "closed without
  // a value"; this flag records the closing separately.
  bool closed = false;
  const FirmwareItemEntity release{"24.04.18", "u", "d", {}, std::nullopt, false};
  auto show = [&]() -> QCoro::Task<> {
    auto showing = FirmwareUpdateDialog::show(&window, FirmwareType::uvcWrc, FirmwareUpdateMode::online, release);
    result = co_await std::move(showing);
    closed = true;
  };
  // The coroutine starts running at the call, which is why the dialog can be looked up on the next
  // line. The task and the lambda have to stay in scope, since the suspended body still uses the
  // lambda's captures.
  auto showing = show();
  auto* dialog = window.findChild<FirmwareUpdateDialog*>();
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Are you sure?"; }));
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Are you sure you want to update?");
  EXPECT_EQ(buttonTexts(*dialog), (std::vector<QString>{"Yes, update Now!", "Cancel"}));

  // Started: a determinate 40 fills the ring to 40 %; no button, no closing.
  uvc->release = Completer<void>();
  // The completer holds the run at 40 % until complete() is called below. Without it the error
  // event could replace the progress panel before the checks on it have run.
  uvc->script = {Event::updating("Updating UVC Firmware", 40, true, FirmwareUpdateStep::updatingUvcFirmware, "40%"),
                 Event::error("UVC firmware update failed")};
  QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->subheaderLabel()->text() == "40%"; }));
  EXPECT_TRUE(dialog->progressRing()->isVisible());
  // 40 % of the full circle: 0.40 * 360 = 144 degrees.
  EXPECT_DOUBLE_EQ(dialog->progressRing()->arcDegrees(), 144.0);
  EXPECT_TRUE(dialog->buttons().empty());
  QTest::keyClick(dialog, Qt::Key_Escape);
  // Gives a wrongly accepted Escape the chance to resume the waiting coroutine. Without this turn
  // of the event loop, closed could still be false just because nothing had run yet.
  kvtest::pump(0);
  EXPECT_FALSE(closed);

  // The error offers "Try Again", which runs the same release again.
  uvc->release->complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Error"; }));
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Update Failed");
  EXPECT_EQ(buttonTexts(*dialog), (std::vector<QString>{"Try Again", "Cancel"}));
  QTest::mouseClick(dialog->buttons().front(), Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return uvc->runs == 3; }));
  // The buttons are gone while an update runs, so wait until the retry has failed too and Cancel
  // is back before taking back().
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->buttons().size() == 2; }));
  QTest::mouseClick(dialog->buttons().back(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return closed; }));
  // An empty optional doesn't equal false, so this passes only if Cancel gave an explicit false.
  EXPECT_EQ(result, false);

  // A spinning ring has no value.
  FirmwareProgressRing ring;
  ring.setValue(std::nullopt);
  // Having no value isn't the same as zero: the arc then covers a quarter of the circle, 90 of 360
  // degrees.
  EXPECT_DOUBLE_EQ(ring.arcDegrees(), 90.0);
}

TEST_F(FirmwareViewsTest, TheReleaseListMarksRowsAndOffersTheRightActions) {
  // The last field of the entity adds "(beta)", and a version equal to the current one adds
  // "(current)", in that order. A current version of "N/A" matches no release, so the second row
  // stays unmarked.
  EXPECT_EQ(FirmwareListDialog::rowText({"1.8.0", "u", "d", {}, std::nullopt, true}, std::string("1.8.0")),
            "1.8.0 (beta) (current)");
  EXPECT_EQ(FirmwareListDialog::rowText({"1.7.0", "u", "d", {}, std::nullopt, false}, std::string("N/A")), "1.7.0");
  struct NameCase {
    std::string url;
    QString name;
    QString extension;
  };
  // The name is the last segment of the URL and the extension is what follows its last dot: the
  // dots inside "v24.04.18" don't count, which leaves "img". A name without a dot comes back as
  // its own extension.
  for (const auto& c :
       std::vector<NameCase>{{"https://h/fw/KV0821_UVC_v24.04.18.img", "KV0821_UVC_v24.04.18.img", "img"},
                             {"https://h/fw/firmware", "firmware", "firmware"}}) {
    EXPECT_EQ(FirmwareListDialog::saveName(c.url), std::make_pair(c.name, c.extension)) << c.url;
  }

  // Has to be set before the dialog is created, since the title and the "Save As" link depend on
  // it.
  offline = true;
  // The window is the parent and deletes the dialog, so the test doesn't.
  auto* dialog = new FirmwareListDialog(&window,
                                        {{"1.7.0", "u", "2024-05-20", {"a", "b"}, std::nullopt, false},
                                         {"1.6.2", "u", "2024-02-27", {"c"}, std::nullopt, false}},
                                        "KV0821", FirmwareType::sensor, std::string("1.6.2"));
  dialog->open();
  EXPECT_EQ(dialog->titleLabel()->text(), "Sensor Firmware Update (Offline)");
  EXPECT_FALSE(dialog->saveAsLink()->isVisible());
  ASSERT_EQ(dialog->rows().size(), 2u);
  EXPECT_EQ(dialog->rows()[1]->text(), "1.6.2 (current)");
  // The list opens on its first row, not on the installed release: the date belongs to 1.7.0
  // although 1.6.2 is the current one.
  EXPECT_EQ(dialog->releaseDateLabel()->text(), "Release Date: 2024-05-20");
  QTest::mouseClick(dialog->rows()[1], Qt::LeftButton);
  EXPECT_EQ(dialog->selected()->version, "1.6.2");
  // The selected row is told apart by its bold weight, 700, while the row that lost the selection
  // goes back to the normal text colour.
  EXPECT_EQ(dialog->rows()[1]->textWeight(), 700);
  EXPECT_EQ(dialog->rows()[0]->textColor(), QColor::fromRgba(FirmwareListDialog::kRowTextColor));
  EXPECT_TRUE(dialog->updateButton()->isButtonEnabled());

  // With no releases the empty view takes the place of the details pane, and there is nothing to
  // install, so the update button is disabled.
  auto* empty = new FirmwareListDialog(&window, {}, "KV0821", FirmwareType::sensor, std::nullopt);
  empty->open();
  ASSERT_TRUE(empty->emptyView());
  EXPECT_FALSE(empty->detailsPane());
  EXPECT_FALSE(empty->updateButton()->isButtonEnabled());
}

// The list takes the keyboard as one control: the row the keyboard is on is the selected release,
// with its details, and Enter installs that release.
TEST_F(FirmwareViewsTest, TheReleaseTheKeyboardIsOnIsTheSelectedOneAndEnterInstallsIt) {
  // Keyboard focus exists only in an active window. Until then QApplication::focusWidget() can be
  // null, and the key helper below would have no target.
  window.activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window; }));
  auto* dialog = new FirmwareListDialog(&window,
                                        {{"24.04.18", "u1", "2024-04-18", {"Faster start"}, std::nullopt, false},
                                         {"24.03.11", "u2", "2024-03-11", {"First release"}, std::nullopt, false},
                                         {"24.01.30", "u3", "2024-01-30", {"Preview"}, std::nullopt, true}},
                                        "KV0821", FirmwareType::uvcWrc, std::string("24.03.11"));
  dialog->open();
  const std::vector<FirmwareVersionRow*>& rows = dialog->rows();
  ASSERT_EQ(rows.size(), 3u);
  // Sends the key to whichever widget has the focus at that moment, so a sequence of calls follows
  // the focus as a user would. The short pump lets focus and selection changes take effect before
  // the next check.
  auto type = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    kvtest::pump(5);
  };
  auto isRow = [&](QWidget* widget) { return std::find(rows.begin(), rows.end(), widget) != rows.end(); };
  // The keyboard and the selection stay together, and the details show that release.
  auto expectOn = [&](size_t row, const std::string& version, const QString& date) {
    EXPECT_EQ(QApplication::focusWidget(), rows[row]) << version;
    // Guards the dereference on the next line. Inside a lambda a failed ASSERT leaves only the
    // lambda, so the test itself carries on.
    ASSERT_TRUE(dialog->selected().has_value());
    EXPECT_EQ(dialog->selected()->version, version);
    EXPECT_EQ(rows[row]->textWeight(), 700) << version;
    EXPECT_EQ(dialog->releaseDateLabel()->text(), "Release Date: " + date);
  };

  // Tab comes to the list once, on the selected release.
  std::vector<QWidget*> stops;
  // Records where twelve Tab presses lead, which is enough to see the cycle repeat if it has at
  // most eleven stops.
  for (int i = 0; i < 12; ++i) {
    type(Qt::Key_Tab);
    stops.push_back(QApplication::focusWidget());
  }
  // Finds where the first stop comes up again; the stops before that point are one full round. For
  // A B C A the round is A B C. Counting rows in a single round keeps a second pass over the list
  // from being counted as a second stop.
  const auto period = std::find(stops.begin() + 1, stops.end(), stops.front());
  ASSERT_NE(period, stops.end()) << "Tab did not come round";
  EXPECT_EQ(std::count_if(stops.begin(), period, isRow), 1);
  // The recording can end on a control outside the list, so go on until a row has the focus.
  for (int i = 0; i < 6 && !isRow(QApplication::focusWidget()); ++i) type(Qt::Key_Tab);
  expectOn(0, "24.04.18", "2024-04-18");

  type(Qt::Key_Down);
  expectOn(1, "24.03.11", "2024-03-11");
  // The notes follow the selection too: the single note of the second release has replaced that of
  // the first.
  ASSERT_EQ(dialog->noteLabels().size(), 1u);
  EXPECT_EQ(dialog->noteLabels().front()->text(), "First release");
  type(Qt::Key_End);
  expectOn(2, "24.01.30", "2024-01-30");
  // Down on the last row stays there; the list doesn't wrap round to the top.
  type(Qt::Key_Down);
  expectOn(2, "24.01.30", "2024-01-30");
  type(Qt::Key_Home);
  expectOn(0, "24.04.18", "2024-04-18");
  type(Qt::Key_Down);
  // Tab leaves the list in one step; Shift+Tab comes back to the release the keyboard left.
  type(Qt::Key_Tab);
  EXPECT_FALSE(isRow(QApplication::focusWidget()));
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so a plain Key_Tab wouldn't be
  // the same event. Coming back to row 1, rather than to the first row, shows that the list
  // remembers its place.
  type(Qt::Key_Backtab, Qt::ShiftModifier);
  expectOn(1, "24.03.11", "2024-03-11");
  // A click on another row takes the keyboard with the selection.
  QTest::mouseClick(rows[2], Qt::LeftButton, {}, rows[2]->rect().center());
  expectOn(2, "24.01.30", "2024-01-30");
  type(Qt::Key_Up);
  expectOn(1, "24.03.11", "2024-03-11");

  // Enter installs the release the keyboard is on.
  type(Qt::Key_Return);
  FirmwareUpdateDialog* update = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    update = window.findChild<FirmwareUpdateDialog*>();
    return update && update->headerLabel()->text() == "Are you sure?";
  }));
  // The script has to be in place before the dialog is confirmed, because confirming starts the
  // run.
  uvc->script = {uvcSuccess()};
  for (int i = 0; i < 6 && QApplication::focusWidget() != update->buttons().front(); ++i) type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), update->buttons().front());
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return uvc->calls.size() == 1u; }));
  ASSERT_TRUE(uvc->calls.front().firmware.has_value());
  // Row 1 had the focus when Enter was pressed on the list, so its version has to reach the
  // updater, not that of the first or the last clicked row.
  EXPECT_EQ(uvc->calls.front().firmware->version, "24.03.11");
}

// ---- the release list's own actions, through the in-application pickers ----

class FixedFirmwareInfo : public GetFirmwareInfoUseCase {
 public:
  // The base gets a null dependency because call() below answers by itself with fixed data and
  // doesn't use it.
  FixedFirmwareInfo() : GetFirmwareInfoUseCase(nullptr) {}
  QCoro::Task<Result<FirmwareInfoEntity>> call(CameraEntity) override {
    co_return success(
        FirmwareInfoEntity{.uvcFirmwareVersion = "24.03.11", .interfaceType = KyCameraInterfaceType::usb});
  }
};

using ListResult = std::optional<std::optional<FirmwareItemEntity>>;

// The dialog may outlive the fixture's members (it goes with the window): the result is shared.
QCoro::Task<> keepResult(QCoro::Task<std::optional<FirmwareItemEntity>> showing, std::shared_ptr<ListResult> result) {
  *result = co_await std::move(showing);
}

// Runs the real download code and the real pickers against a temporary home and a local server.
// Only the update itself, the firmware info and the download's delay function are substitutes.
class FirmwareListActionsTest : public FirmwareViewsTest {
 protected:
  void SetUp() override {
    FirmwareViewsTest::SetUp();
    // Has to come before the lookup on the next line, which needs the folder to exist. The picker
    // tests rely on downloads lying directly inside the home, because one step up has to lead to
    // home.path().
    ASSERT_TRUE(QDir(home.path()).mkpath("Downloads"));
    downloads = PlatformPaths::getDownloadsDirectoryWithFallback();
    // The service locator is global, so it is emptied here and again in TearDown to keep
    // registrations from passing between tests.
    sl.reset();
    sl.registerLazySingleton<DirectoryNavigationUseCase>([] { return std::make_shared<DirectoryNavigationUseCase>(); });
    FirmwareDownloadRepositoryImpl::Options options;
    options.delay = delays.function();
    auto download =
        std::make_shared<DownloadFirmwareUseCase>(std::make_shared<FirmwareDownloadRepositoryImpl>(options));
    // The lambda owns a copy of the shared pointer, so the use case outlives this function and the
    // provider returns the same instance whenever it is evaluated.
    root.container().overrideProvider(downloadFirmwareUseCaseProvider, [download](Ref&) { return download; });
    root.container().overrideProvider(
        getFirmwareInfoUseCaseProvider,
        [](Ref&) -> std::shared_ptr<GetFirmwareInfoUseCase> { return std::make_shared<FixedFirmwareInfo>(); });
    snacks = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }
  void TearDown() override {
    // Lets pending events run while the registered services and the fixture's members still exist.
    kvtest::pump(10);
    sl.reset();
  }

  // Opens the list of one UVC release, as the panel does, and keeps its result.
  FirmwareListDialog* openList(const std::string& url) {
    const FirmwareItemEntity release{"24.04.18", url, "2024-04-18", {"Faster start"}, std::nullopt, false};
    // Storing the task in a member keeps it after this function returns. Another call replaces the
    // earlier task, and both write to the same listResult.
    showing = keepResult(FirmwareListDialog::show(&window, {release}, "Kovira KV-0821-C12-M", FirmwareType::uvcWrc,
                                                  std::string("24.03.11")),
                         listResult);
    // findChild returns one match, which can be an older list still parented to the window. A test
    // that opens more than one list has to work out for itself which one is new.
    return window.findChild<FirmwareListDialog*>();
  }
  // The picker once it lists `folder`.
  UnifiedFilePickerDialog* pickerIn(const QString& folder) {
    UnifiedFilePickerDialog* picker = nullptr;
    const bool listed = kvtest::waitUntil([&] {
      // Cleared on each poll so that a picker which has closed since the last one isn't returned.
      // Closed pickers can remain children of the window, hence the isOpen() check.
      picker = nullptr;
      for (auto* open : window.findChildren<UnifiedFilePickerDialog*>()) {
        if (open->isOpen()) picker = open;
      }
      // An open picker isn't ready yet: its first navigation has to be over, its list loaded and
      // the folder label has to match, or a click could land on missing or outdated entries.
      return picker && !picker->initialNavigationPending() && picker->listPage() != "loading" &&
             picker->currentFolderLabel()->text() == folder;
    });
    EXPECT_TRUE(listed) << folder.toStdString();
    // After a timeout picker may still point to one that shows another folder, so return null
    // instead; callers assert on it before going on.
    return listed ? picker : nullptr;
  }
  void touch(const QString& path, const QByteArray& bytes = "image") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  kvtest::TemporaryHome home;
  QString downloads;
  kvtest::LocalHttpServer server;
  kvtest::RecordedDelays delays;
  std::unique_ptr<kvtest::SnackbarRecorder> snacks;
  QCoro::Task<> showing;
  // Two levels: the outer optional stays empty until the list closes, and the inner one is the
  // installed release, or empty if there was none.
  std::shared_ptr<ListResult> listResult = std::make_shared<ListResult>();
};

// Saves through the picker without changing its suggestions, then repeats the download with the
// server answering 404.
TEST_F(FirmwareListActionsTest, SaveAsOffersTheReleasesFileNameAndSavesTheDownloadWhereChosen) {
  const QByteArray image = kvtest::LocalHttpServer::patternBytes(0, 3000);
  server.on("/fw/KV0821_UVC_v24.04.18.img", kvtest::LocalHttpServer::Response::ok(image));
  FirmwareListDialog* dialog = openList(server.url("/fw/KV0821_UVC_v24.04.18.img"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->saveAsLink()->isVisible());

  kvtest::click(dialog->saveAsLink());
  UnifiedFilePickerDialog* picker = pickerIn(downloads);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->titleLabel()->text(), "Download Firmware");
  EXPECT_EQ(picker->fileNameField()->text(), "KV0821_UVC_v24.04.18.img");
  EXPECT_EQ(picker->extensionInfoLabel()->text(), "Allowed extensions: .img");
  kvtest::click(picker->confirmButton());

  const QString saved = downloads + "/KV0821_UVC_v24.04.18.img";
  // The wait is for the final message, which names the full path. The file is read only after
  // that, since the download runs on after the picker has closed.
  ASSERT_TRUE(snacks->waitFor("Firmware downloaded successfully to:\n" + saved, 30000)) << snacks->texts().size();
  EXPECT_EQ(snacks->texts().front(), "Downloading firmware...");
  EXPECT_FALSE(snacks->messages().front().isError);
  EXPECT_FALSE(snacks->messages().back().isError);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), image);

  // A release the server no longer has: a red message, the list stays.
  server.on("/fw/KV0821_UVC_v24.04.18.img", kvtest::LocalHttpServer::Response::withStatus(404));
  kvtest::click(dialog->saveAsLink());
  picker = pickerIn(downloads);
  ASSERT_NE(picker, nullptr);
  kvtest::click(picker->confirmButton());
  const QString failed = "Download failed: Firmware file not found at URL: " +
                         QString::fromStdString(server.url("/fw/KV0821_UVC_v24.04.18.img"));
  ASSERT_TRUE(snacks->waitFor(failed, 30000));
  EXPECT_TRUE(snacks->messages().back().isError);
  EXPECT_TRUE(dialog->isOpen());
  // The outer optional is still empty, so the failed download hasn't ended the list's coroutine.
  EXPECT_FALSE(listResult->has_value());
}

TEST_F(FirmwareListActionsTest, CustomFirmwareUpdateRunsThePickedFileAndClosesTheListAfterSuccess) {
  touch(downloads + "/KV0821_UVC_custom.img");
  // A file with another extension, there to show that the picker filters its entries by .img.
  touch(downloads + "/notes.txt");
  FirmwareListDialog* dialog = openList("https://download.kovira.com/fw/KV0821_UVC_v24.04.18.img");
  ASSERT_NE(dialog, nullptr);

  kvtest::click(dialog->customButton());
  UnifiedFilePickerDialog* picker = pickerIn(downloads);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->titleLabel()->text(), "Select UVC Firmware (.img)");
  EXPECT_EQ(picker->extensionInfoLabel()->text(), "Showing: .img files");
  const auto items = picker->itemList()->findItems("KV0821_UVC_custom.img", Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(picker->itemList()->findItems("notes.txt", Qt::MatchExactly).isEmpty());
  // List items aren't widgets of their own. Clicks have to go to the viewport, whose coordinates
  // visualItemRect() uses.
  QTest::mouseClick(picker->itemList()->viewport(), Qt::LeftButton, {},
                    picker->itemList()->visualItemRect(items[0]).center());
  kvtest::click(picker->confirmButton());

  FirmwareUpdateDialog* update = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    update = window.findChild<FirmwareUpdateDialog*>();
    return update && update->headerLabel()->text() == "Are you sure?";
  }));
  uvc->script = {uvcSuccess()};
  kvtest::click(update->buttons().front());
  ASSERT_TRUE(kvtest::waitUntil([&] { return update->headerLabel()->text() == "Congrats!"; }));
  ASSERT_EQ(uvc->calls.size(), 1u);
  const UvcFirmwareUpdateParams& run = uvc->calls.front();
  // A picked file runs in local mode with its path and without a release, while the firmware type
  // still comes from the list that opened the picker.
  EXPECT_EQ(run.mode, FirmwareUpdateMode::local);
  EXPECT_EQ(run.localFilePath, (downloads + "/KV0821_UVC_custom.img").toStdString());
  EXPECT_EQ(run.firmware, std::nullopt);
  EXPECT_EQ(run.firmwareType, FirmwareType::uvcWrc);

  kvtest::click(update->buttons().front());  // "OK"
  ASSERT_TRUE(kvtest::waitUntil([&] { return listResult->has_value(); }));
  // The first star reaches through the shared pointer and the second through the outer optional,
  // which the wait above has shown to be set.
  EXPECT_EQ(**listResult, std::nullopt) << "a custom file installs no catalogue release";
}

// Both pickers of the list, through the real picker: Cancel leaves the list as it was, and a
// choice made after going up from the starting folder is the one used.
TEST_F(FirmwareListActionsTest, EachPickerOfTheListCancelsQuietlyAndUsesAChoiceMadeAfterGoingUp) {
  const QByteArray image = kvtest::LocalHttpServer::patternBytes(0, 2000);
  server.on("/fw/KV0821_UVC_v24.04.18.img", kvtest::LocalHttpServer::Response::ok(image));
  const QString above = home.path();
  // Placed in the home and not in Downloads, so the custom case can find it only after going up
  // one folder.
  touch(above + "/KV0821_UVC_above.img");
  struct Case {
    const char* what;
    // The link and the button are different widget types; returning QWidget* lets one loop click
    // either of them.
    std::function<QWidget*(FirmwareListDialog*)> asker;
    QString tapped;  // the file chosen above; none in save mode
    // Checks that the choice had its effect. Its ASSERTs return from the lambda alone, so the loop
    // looks at HasFatalFailure() afterwards.
    std::function<void()> expectUsed;
  } cases[] = {
      {"Save As",
       [](FirmwareListDialog* d) { return d->saveAsLink(); },
       {},
       [&] {
         const QString saved = above + "/KV0821_UVC_v24.04.18.img";
         ASSERT_TRUE(snacks->waitFor("Firmware downloaded successfully to:\n" + saved, 30000));
         QFile file(saved);
         ASSERT_TRUE(file.open(QIODevice::ReadOnly));
         EXPECT_EQ(file.readAll(), image);
       }},
      {"Custom", [](FirmwareListDialog* d) { return d->customButton(); }, "KV0821_UVC_above.img",
       [&] {
         FirmwareUpdateDialog* update = nullptr;
         ASSERT_TRUE(kvtest::waitUntil([&] {
           update = window.findChild<FirmwareUpdateDialog*>();
           return update && update->isOpen() && update->headerLabel()->text() == "Are you sure?";
         }));
         uvc->script = {uvcSuccess()};
         kvtest::click(update->buttons().front());
         ASSERT_TRUE(kvtest::waitUntil([&] { return update->headerLabel()->text() == "Congrats!"; }));
         ASSERT_EQ(uvc->calls.size(), 1u);
         EXPECT_EQ(uvc->calls.front().localFilePath, (above + "/KV0821_UVC_above.img").toStdString());
         kvtest::click(update->buttons().front());  // "OK"
       }},
  };
  auto pickerOpen = [&] {
    for (auto* open : window.findChildren<UnifiedFilePickerDialog*>()) {
      if (open->isOpen()) return true;
    }
    return false;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list of the previous case may still be a child of the window, so the new one is found by
    // comparing the children before and after opening.
    const auto before = window.findChildren<FirmwareListDialog*>();
    // A QPointer becomes null when its dialog is deleted, which can happen once a successful
    // update closes the list. A raw pointer would dangle at the hide() below.
    QPointer<FirmwareListDialog> dialog;
    openList(server.url("/fw/KV0821_UVC_v24.04.18.img"));
    for (auto* list : window.findChildren<FirmwareListDialog*>()) {
      if (!before.contains(list)) dialog = list;
    }
    ASSERT_NE(dialog, nullptr);
    // The recorder keeps messages from earlier cases, so a quiet cancel is measured against this
    // count and not against zero.
    const size_t shownBefore = snacks->texts().size();

    kvtest::click(c.asker(dialog));
    UnifiedFilePickerDialog* picker = pickerIn(downloads);
    ASSERT_NE(picker, nullptr);
    kvtest::click(picker->cancelButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return !pickerOpen(); }));
    // Waits a little so that a wrongly started download or update has time to show itself before
    // the checks that nothing happened.
    kvtest::pump(50);
    EXPECT_TRUE(dialog->isOpen());
    EXPECT_EQ(snacks->texts().size(), shownBefore);
    // This looks for hidden dialogs as well. The custom case is the one that opens an update
    // dialog and it comes last; a case added after it could find that dialog here.
    EXPECT_EQ(window.findChild<FirmwareUpdateDialog*>(), nullptr);

    kvtest::click(c.asker(dialog));
    picker = pickerIn(downloads);
    ASSERT_NE(picker, nullptr);
    kvtest::click(picker->upButton());
    picker = pickerIn(above);
    ASSERT_NE(picker, nullptr);
    // In save mode the file name is already filled in, so there is nothing to tap. The custom
    // picker needs a chosen file before it can be confirmed.
    if (!c.tapped.isEmpty()) {
      const auto items = picker->itemList()->findItems(c.tapped, Qt::MatchExactly);
      ASSERT_EQ(items.size(), 1);
      QTest::mouseClick(picker->itemList()->viewport(), Qt::LeftButton, {},
                        picker->itemList()->visualItemRect(items[0]).center());
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return picker->isConfirmEnabled(); }));
    kvtest::click(picker->confirmButton());
    c.expectUsed();
    if (HasFatalFailure()) return;
    // Saving leaves the list open, so hide it before the next case. After the custom update it may
    // already be gone.
    if (dialog) dialog->hide();
    kvtest::pump(50);
  }
}

// The update dialog's panel is as tall as its content: every button within the frame's margins
// and the whole subheader shown.
void expectWholePanel(FirmwareUpdateDialog* dialog, const char* shown) {
  SCOPED_TRACE(shown);
  QWidget* panel = dialog->panel();
  QLabel* subheader = dialog->subheaderLabel();
  // A wrapped text needs more height the narrower the panel is, and sizeHint() alone can miss
  // that, so the larger of the two heights counts.
  const auto neededHeight = [panel] {
    int needed = panel->sizeHint().height();
    if (panel->hasHeightForWidth()) needed = std::max(needed, panel->heightForWidth(panel->width()));
    return needed;
  };
  // Returns the first button that reaches beyond the margins. Positions are mapped to the panel
  // first, because a button can sit inside a nested container with its own origin.
  const auto buttonOutside = [&]() -> std::optional<QRect> {
    const QRect inside = panel->layout()->contentsRect();  // within the frame's margins
    for (QWidget* button : dialog->buttons()) {
      const QRect inPanel(button->mapTo(panel, QPoint(0, 0)), button->size());
      if (!inside.contains(inPanel)) return inPanel;
    }
    return std::nullopt;
  };
  // Without this, a panel that has no buttons would pass the margin check trivially.
  ASSERT_FALSE(dialog->buttons().empty());
  // The layout settles over a few turns of the event loop.
  kvtest::waitUntil([&] {
    return panel->height() >= neededHeight() && !buttonOutside() &&
           subheader->height() >= subheader->heightForWidth(subheader->width());
  });
  // The result of the wait is ignored. Its conditions are checked again one by one, so a failure
  // shows which one didn't hold and with what heights.
  EXPECT_GE(panel->height(), neededHeight());
  if (const std::optional<QRect> outside = buttonOutside()) {
    // QRect::bottom() is the last row inside the rectangle: a button at y 10 that is 20 high
    // reports 29, not 30.
    ADD_FAILURE() << "a button ending at y " << outside->bottom() << " in a panel " << panel->height() << " high";
  }
  EXPECT_GE(subheader->height(), subheader->heightForWidth(subheader->width()));
}

// The second pass starts with the notifier that has just finished the first successfully, so it
// also shows that the confirmation panel returns at its full size after a success.
TEST_F(FirmwareViewsTest, EveryPanelIsWholeInTwoSuccessfulUpdatesOfOneRun) {
  root.container().overrideProvider(
      getFirmwareInfoUseCaseProvider,
      [](Ref&) -> std::shared_ptr<GetFirmwareInfoUseCase> { return std::make_shared<FixedFirmwareInfo>(); });
  const FirmwareItemEntity release{"24.04.18", "u", "d", {}, std::nullopt, false};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The outer optional tells whether the dialog has closed, the inner one what it returned.
    std::optional<std::optional<bool>> result;
    auto show = [&]() -> QCoro::Task<> {
      result = co_await FirmwareUpdateDialog::show(&window, FirmwareType::uvcWrc, FirmwareUpdateMode::online, release);
    };
    auto showing = show();
    FirmwareUpdateDialog* dialog = nullptr;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      // The dialog of the first pass can still be a child of the window, so take one that is open
      // and start from null at each poll.
      dialog = nullptr;
      for (auto* open : window.findChildren<FirmwareUpdateDialog*>()) {
        if (open->isOpen()) dialog = open;
      }
      return dialog && dialog->headerLabel()->text() == "Are you sure?";
    }));
    expectWholePanel(dialog, "Are you sure?");

    uvc->script = {Event::updating("Updating UVC Firmware", 40, true, FirmwareUpdateStep::updatingUvcFirmware, "40%"),
                   uvcSuccess()};
    kvtest::click(dialog->buttons().front());
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Congrats!"; }));
    expectWholePanel(dialog, "Congrats!");
    kvtest::click(dialog->buttons().front());  // "OK"
    ASSERT_TRUE(kvtest::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, true);
    // Lets the closed dialog finish its remaining events before the next pass opens another.
    kvtest::pump(10);
  }
}

// Needs no fixture, since firmwareRows is called directly on plain data. USB lists the sensor row
// and then UVC, with "N/A" for an empty UVC version. MIPI lists only a known RAVN version, and the
// other interface only a known UVC version, even when a sensor version is present.
TEST(FirmwareRowsTest, EachInterfaceShowsItsRows) {
  using I = KyCameraInterfaceType;
  struct Case {
    const char* label;
    FirmwareInfoEntity info;
    std::vector<QString> rows;
  };
  const std::vector<Case> cases = {
      {"USB without UVC version",
       {.uvcFirmwareVersion = "", .sensorFirmwareVersion = "1.6.2", .interfaceType = I::usb},
       {"Sensor Version 1.6.2", "UVC Version N/A"}},
      {"MIPI",
       {.uvcFirmwareVersion = "", .ravnFirmwareVersion = "3.2.0", .interfaceType = I::mipiCsi2},
       {"RAVN Version 3.2.0"}},
      {"MIPI without versions", {.interfaceType = I::mipiCsi2}, {}},
      {"other interface",
       {.uvcFirmwareVersion = "1.0", .sensorFirmwareVersion = "2.0", .interfaceType = I::ethernet},
       {"UVC Version 1.0"}},
      {"other interface without UVC", {.sensorFirmwareVersion = "2.0", .interfaceType = I::ethernet}, {}},
  };
  for (const auto& c : cases) {
    std::vector<QString> rows;
    // Label and version are joined into one string, so comparing the vectors checks the texts,
    // their order and their number at once.
    for (const auto& row : firmwareRows(c.info, std::nullopt)) rows.push_back(row.label + " " + row.version);
    EXPECT_EQ(rows, c.rows) << c.label;
  }
}

}  // namespace
}  // namespace kv
