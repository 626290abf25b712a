// Every kind of overlay dialog owns the keyboard while it is open: Tab and Shift+Tab cycle through
// its own controls with a visible focus mark, no key reaches the page behind, Escape does what its
// Cancel or close does and Enter presses its main action (each only while available), and nothing
// that runs is cut short by Escape. Keys are clicked on the focused widget, as a person types them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <future>
#include <mutex>

#include "core/platform/async.h"
#include "core/platform/channel/method_channel.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/services/options_preferences_service.h"
#include "dialog_test_support.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"
#include "features/app_update/data/repositories/app_update_repository_impl.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/presentation/providers/app_update_providers.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/camera_conflict_provider.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/no_camera_dialog.h"
#include "features/camera_management/widgets/fake_camera_selection_source.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/widgets/export_profile_dialog.h"
#include "features/profile_management/presentation/widgets/save_profile_dialog.h"
#include "features/profile_management/widgets/profile_widget_fixture.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/about_dialog.h"
#include "presentation/widgets/dialogs/customize_logo_dialog.h"
#include "presentation/widgets/dialogs/dialog_actions_section.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"
#include "presentation/widgets/dialogs/export_log_dialog.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"
#include "presentation/widgets/dialogs/general_settings_dialog.h"
#include "presentation/widgets/dialogs/options_dialog.h"
#include "presentation/widgets/dialogs/picker_listing.h"
#include "presentation/widgets/dialogs/route_config_dialog.h"
#include "presentation/widgets/dialogs/theme_selector_dialog.h"
#include "support/fake_http_client.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"
#include "support/scripted_uvc_update.h"
#include "support/selected_camera_stub.h"
#include "support/temporary_home.h"

namespace kv {
namespace {

using UpdateEvent = FirmwareUpdateProgressEntity;

// The page behind the dialogs: three tab buttons and a text field, counting the keys and clicks
// that reach them or the window.
class KeyboardPage : public QObject {
 public:
  // Lines the controls up at x = 10, 130 and 250 and the text field at 370. The filter sits on the
  // window as well as on each control: the dialogs are children of the window, so a key that a
  // dialog ignores is passed up to it by Qt and counted there.
  explicit KeyboardPage(QWidget* window) {
    int x = 10;
    for (const char* name : {"Settings", "Tools", "Simulation"}) {
      auto* button = new QPushButton(name, window);
      button->setFocusPolicy(Qt::StrongFocus);
      button->move(x, 10);
      x += 120;
      QObject::connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
      button->installEventFilter(this);
      tabs.push_back(button);
    }
    field = new QLineEdit(window);
    field->move(x, 10);
    field->installEventFilter(this);
    window->installEventFilter(this);
  }

  std::vector<QPushButton*> tabs;
  QLineEdit* field = nullptr;
  // Presses and releases both count, so one leaked key click adds at least 2. The test compares
  // with 0, which makes the exact number unimportant.
  int keys = 0;
  int clicks = 0;

 protected:
  // Only watches: returning false lets the event go on, so a leaked key still has its usual effect
  // on the control and can show up in `clicks` too.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) ++keys;
    return false;
  }
};

// A download that waits until the test lets it finish.
class HeldDownload : public DownloadFirmwareUseCase {
 public:
  // The base class gets a null dependency, which is fine as long as `call` below, which does
  // without it, is what runs.
  HeldDownload() : DownloadFirmwareUseCase(nullptr) {}
  QCoro::Task<Result<std::string>> call(FirmwareItemEntity, std::string savePath) override {
    // Counted before the wait, so a test can tell from `calls` that the download has started while
    // it is still held.
    ++calls;
    Completer<void> gate = release;
    co_await gate;
    // Reports success with the path it was given and writes no file there.
    co_return Result<std::string>::right(savePath);
  }
  Completer<void> release;
  int calls = 0;
};

// A gate that a pool thread waits at until the test opens it (at the latest when the test ends).
class ThreadGate {
 public:
  // Waiting on a shared future lets several threads stand at the gate at once, and a thread that
  // arrives after `open` passes straight through.
  void wait() { opened_.wait(); }
  void open() {
    std::lock_guard lock(mutex_);
    // Setting a promise twice throws std::future_error. The flag, read and written under the lock,
    // makes `open` repeatable: the log export's `endBusy` opens the gate and TearDown opens it
    // again.
    if (!done_) promise_.set_value();
    done_ = true;
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  std::promise<void> promise_;
  // Initialised from `promise_`, so it has to stay declared after it: members are initialised in
  // the order of their declaration.
  std::shared_future<void> opened_ = promise_.get_future().share();
};

// How often `button` was clicked from now on.
std::function<int()> pressesOf(QAbstractButton* button) {
  // The counter is shared by the connected lambda and the returned function, so it can still be
  // read after the dialog and its button are deleted.
  auto count = std::make_shared<int>(0);
  QObject::connect(button, &QAbstractButton::clicked, [count] { ++*count; });
  return [count] { return *count; };
}

// Declared early because of a circle: DialogKind's `open` takes a reference to the fixture, and
// the fixture derives from WithParamInterface<DialogKind>.
class DialogKeyboardTest;

// One opened dialog and what the table checks on it.
struct OpenedDialog {
  // Becomes null when the dialog is deleted, which `isClosed` counts as closed. A raw pointer
  // would dangle for dialogs that delete themselves on closing.
  QPointer<OverlayDialog> dialog;
  // Enter is pressed with the keyboard here (a text field or the main control); none: on the dialog.
  QPointer<QWidget> enterOn;
  // How often the main action ran; none: the dialog has no main action.
  std::function<int()> mainPresses;
  // Starts and ends a state in which the dialog must not be closed by Escape; none: it has none.
  std::function<void()> startBusy;
  // Both functions may use ASSERT macros, which leave just the lambda, so the test looks at
  // HasFatalFailure after calling them.
  std::function<void()> endBusy;
};

// A row of the table. `name` becomes part of the test name, so it must be unique and made of
// letters and digits.
struct DialogKind {
  const char* name;
  // Opens the dialog with its main action available, or (with `canDisableMain`) unavailable.
  std::function<OpenedDialog(DialogKeyboardTest&, bool mainAvailable)> open;
  // Adds the phase in which Enter must do nothing. That phase calls `mainPresses` without looking
  // whether it is set, so a kind with this flag has to supply it.
  bool canDisableMain = false;
  // Adds the phase that calls `startBusy` and `endBusy` unchecked, so a kind with this flag has to
  // supply both.
  bool hasBusyState = false;
};

// Found by GoogleTest through argument lookup; without it a failing parameter would be printed as
// the raw bytes of the struct.
void PrintTo(const DialogKind& kind, std::ostream* out) { *out << kind.name; }

class DialogKeyboardTest : public kvtest::ProfileWidgetFixture, public ::testing::WithParamInterface<DialogKind> {
 public:
  // The table: every kind of overlay dialog.
  static std::vector<DialogKind> kinds();

 protected:
  void SetUp() override {
    ProfileWidgetFixture::SetUp();
    ASSERT_TRUE(files.isValid());
    ChannelRegistry::instance().removeHandler("kovirasdk");
    auto& c = root.container();
    // Firmware: a scripted update of the main camera, downloads held by the test.
    c.overrideProvider(uvcFirmwareUpdateUseCaseProvider,
                       [this](Ref&) -> std::shared_ptr<UvcFirmwareUpdateUseCase> { return uvc; });
    // There is no sensor update to script: both firmware kinds open their dialog with
    // FirmwareType::uvcWrc.
    c.overrideProvider(sensorFirmwareUpdateUseCaseProvider,
                       [](Ref&) -> std::shared_ptr<SensorFirmwareUpdateUseCase> { return nullptr; });
    c.overrideProvider(firmwareOfflineModeProvider, [](Ref&) { return false; });
    c.overrideProvider(downloadFirmwareUseCaseProvider,
                       [this](Ref&) -> std::shared_ptr<DownloadFirmwareUseCase> { return download; });
    selection.select(kvtest::selectedCamera("/dev/video0"));
    // The grid's dialog: one camera, ready, no profiles.
    c.overrideProvider(cameraDropdownItemsRobustProvider,
                       [](Ref&) { return std::vector<std::string>{"Cam B (/dev/video8)"}; });
    c.overrideProvider(isDialogCameraReadyProvider, [](Ref&) { return true; });
    c.overrideProvider(dialogProfileNamesProvider, [](Ref&) { return std::vector<std::string>{}; });
    c.overrideProvider(isDialogProfileLoadingProvider, [](Ref&) { return false; });
    // The about dialog's version check asks a scripted client.
    AppUpdateRemoteDataSourceImpl::Options versionOptions;
    // The real data source, repository and use case are stacked on the fake client, so the version
    // check runs its normal path without a network, and its waits go to the recorded delays.
    versionOptions.client = httpClient;
    versionOptions.serverUrl = [] { return std::string("https://download.example.test"); };
    versionOptions.delay = delays.function();
    auto versionCheck = std::make_shared<CheckAppVersionUseCase>(
        std::make_shared<AppUpdateRepositoryImpl>(std::make_shared<AppUpdateRemoteDataSourceImpl>(versionOptions)));
    c.overrideProvider(checkAppVersionUseCaseProvider, [versionCheck](Ref&) { return versionCheck; });
    c.overrideProvider(downloadAppUpdateUseCaseProvider,
                       [](Ref&) { return std::shared_ptr<DownloadAppUpdateUseCase>(); });
    c.overrideProvider(exportProfileUseCaseProvider, [](Ref&) { return std::make_shared<ExportProfileUseCase>(); });

    // The pickers browse the test's folder; the options' hand-offs to the native side succeed.
    sl.reset();
    const QString start = files.path();
    sl.registerLazySingleton<DirectoryNavigationUseCase>([start] {
      return std::make_shared<DirectoryNavigationUseCase>(
          [start] { return start; },
          [](const QString& path) {
            // Anything that is not an existing directory counts as a file, a missing path
            // included.
            return QFileInfo(path).isDir() ? DirectoryNavigationUseCase::EntryType::directory
                                           : DirectoryNavigationUseCase::EntryType::file;
          });
    });
    sl.registerLazySingleton<SetImageFormatPreferenceUseCase>(
        [] { return std::make_shared<SetImageFormatPreferenceUseCase>([](int) { return 0; }); });
    sl.registerLazySingleton<SetVideoEncodingPreferenceUseCase>(
        [] { return std::make_shared<SetVideoEncodingPreferenceUseCase>([](int) { return 0; }); });
    auto store = std::make_shared<PreferenceStore>(files.filePath("prefs.json"));
    // Deliberately left uninitialised here: the Options kind uses exactly that as the state in
    // which its main action is unavailable.
    options = std::make_shared<OptionsPreferencesService>([store] { return store; });

    // One log file, one routing file, and an empty routing folder.
    for (const char* folder : {"logs", "routes", "no_routes"}) QDir(files.path()).mkpath(folder);
    QFile log(files.filePath("logs/app.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("line\n");
    log.close();
    QFile route(files.filePath("routes/single.yaml"));
    ASSERT_TRUE(route.open(QIODevice::WriteOnly));
    route.write("routes:\n  - sink: csi2_rx_0\n");
    route.close();

    window.activateWindow();
    // QApplication::focusWidget() gives a widget of the active window, so without this wait the
    // helpers could find no widget to send their keys to.
    ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == &window; }));
  }
  void TearDown() override {
    // Releases whatever a phase left waiting, a failed one included: a pool thread at the gate
    // would otherwise block for good, and a held download would stay suspended. The pump lets them
    // run on before the service locator is emptied.
    archiveGate->open();
    // The FirmwareList kind has already completed it when its busy phase ran, hence the check.
    if (!download->release.isCompleted()) download->release.complete();
    kvtest::pump(10);
    sl.reset();
  }

  // Where a key typed now goes: the open menu, else the focused widget.
  static QWidget* keyboardAt() {
    // Qt sends real key presses to an open popup rather than to the focus widget behind it. A
    // popup without a focused child gets the key itself.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
  }
  // Looks the target up anew for every key, since the key before may have moved the focus. The
  // short pump lets queued reactions happen before the caller checks anything. A missing target
  // ends just this function, not the test that called it.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = keyboardAt();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    kvtest::pump(5);
  }
  static bool isInside(const OverlayDialog* dialog, const QWidget* widget) {
    // The dialog itself counts as inside. A null dialog or a null focus widget does not, so lost
    // focus is treated like focus on the page.
    return dialog && widget && (widget == dialog || dialog->isAncestorOf(widget));
  }
  static bool isClosed(const QPointer<OverlayDialog>& dialog) { return !dialog || !dialog->isOpen(); }
  // Presses Tab until the keyboard is on `target`.
  void tabTo(OverlayDialog* dialog, QWidget* target) {
    // Presses nothing if the target already has the focus. The limit of 60 ends the search in a
    // dialog whose cycle does not contain the target.
    for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
      press(Qt::Key_Tab);
      ASSERT_TRUE(isInside(dialog, QApplication::focusWidget())) << "Tab left the dialog";
    }
    // A failed ASSERT returns from this helper alone, so callers test HasFatalFailure before they
    // send the next key.
    ASSERT_EQ(QApplication::focusWidget(), target) << "Tab never reached the control";
  }

  // Tab visits the dialog's controls in a cycle, each with a focus mark; Shift+Tab goes back.
  void expectTabCyclesInside(OverlayDialog* dialog) {
    std::vector<QWidget*> visited;
    // The cycle has to close within these 40 stops: the first stop must turn up again among the 39
    // after it, or the search below fails.
    for (int i = 0; i < 40; ++i) {
      press(Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      ASSERT_TRUE(isInside(dialog, now)) << "Tab " << i + 1 << " went to "
                                         << (now ? now->metaObject()->className() : "no widget");
      // The dialog passes the check above as being inside, but focus on it means that Tab landed
      // on no control.
      ASSERT_NE(now, dialog) << "Tab reached no control";
      visited.push_back(now);
    }
    // A cycle: the stops repeat with the period of the first return to the first stop.
    const auto again = std::find(visited.begin() + 1, visited.end(), visited.front());
    ASSERT_NE(again, visited.end()) << "Tab did not come round";
    const auto period = static_cast<size_t>(again - visited.begin());
    // With stops A B C A B C the first return is at index 3, so the period is 3 and index 4 is
    // compared with index 1. Checking all the later stops catches a Tab order that comes back to
    // the first control once and then takes another way.
    for (size_t i = period; i < visited.size(); ++i) EXPECT_EQ(visited[i], visited[i % period]) << i;
    // Each stop shows that it has the keyboard, on it or just around it.
    for (size_t i = 0; i < period; ++i) {
      QWidget* stop = visited[i];
      if (qobject_cast<QLineEdit*>(stop)) continue;  // the caret and the field's border show it
      // The control's rectangle in dialog coordinates, widened on all sides by the ring's reach,
      // because the mark may be drawn outside the control it belongs to.
      const QRect around =
          QRect(stop->mapTo(dialog, QPoint(0, 0)), stop->size())
              .adjusted(-FocusMarkRing::kReach, -FocusMarkRing::kReach, FocusMarkRing::kReach, FocusMarkRing::kReach);
      // Given the Tab reason because a control may show its mark for keyboard focus alone.
      stop->setFocus(Qt::TabFocusReason);
      const QImage focused = dialog->grab(around).toImage();
      // Moving the focus to the dialog takes it off the control without leaving the dialog. The
      // two pictures of the same area then differ by the focus mark, and equal pictures mean there
      // is none.
      dialog->setFocus(Qt::OtherFocusReason);
      const QImage unfocused = dialog->grab(around).toImage();
      EXPECT_NE(focused, unfocused) << "no focus mark on a " << stop->metaObject()->className();
    }
    // The pictures left the focus on the dialog, so it is put back on the first stop. From there
    // Shift+Tab must wrap round to the last stop and Tab must return to the first.
    visited.front()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), visited[period - 1]);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), visited.front());
  }

  // Takes away what a phase left open (a dialog opened by a main action, say).
  void closeAll() {
    // The dialogs are direct children of the window, so the search need not go deeper. They are
    // deleted from the event loop, and the wait matters: FirmwareUpdate and the save picker are
    // looked up with findChild, which could otherwise return a dialog of an earlier phase.
    for (auto* dialog : window.findChildren<OverlayDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
      dialog->deleteLater();
    }
    EXPECT_TRUE(kvtest::waitUntil(
        [&] { return window.findChildren<OverlayDialog*>(QString(), Qt::FindDirectChildrenOnly).empty(); }));
  }
  OpenedDialog openKind(bool mainAvailable) {
    // Gives the page a known focus first, so that the test can check that closing the dialog
    // brings the keyboard back to this very button.
    page.tabs[1]->setFocus(Qt::MouseFocusReason);
    OpenedDialog opened = GetParam().open(*this, mainAvailable);
    // Does not stop on failure, as this function returns a value; the test asserts the pointer
    // again before using it.
    EXPECT_TRUE(opened.dialog);
    // What the dialog does once it is shown has run.
    EXPECT_TRUE(kvtest::settle());
    return opened;
  }

  // Without logs the log folder is a path that SetUp does not create, so there is nothing to
  // export and the button stays unavailable.
  ExportLogDialog::Environment logEnvironment(bool withLogs) {
    ExportLogDialog::Environment env;
    env.documentsFolder = [this] { return files.filePath("Documents"); };
    env.logFolder = [this, withLogs] { return withLogs ? files.filePath("logs") : files.filePath("missing"); };
    env.now = [] { return QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7)); };
    env.flushLog = [] {};
    // The writer takes its own share of the gate instead of `this`, so a thread still waiting
    // holds nothing that goes away with the fixture.
    auto gate = archiveGate;
    env.writeArchive = [gate](const std::vector<QString>&, const QString&, const QString&) -> LogArchiveResult {
      // Keeps the export running until the gate opens and then fails it. Ending in an error leaves
      // the dialog on screen, so there is still something for the second Escape to close.
      gate->wait();
      throw Exception("stopped by the test");
    };
    return env;
  }

  // The window comes from the base class and so exists before this member is built on it.
  KeyboardPage page{&window};
  kvtest::TemporaryHome home;
  QTemporaryDir files;
  kvtest::LogCapture logs;
  kvtest::SelectedCameraStub selection{root.container()};
  std::shared_ptr<kvtest::ScriptedUvcUpdate> uvc = std::make_shared<kvtest::ScriptedUvcUpdate>();
  std::shared_ptr<HeldDownload> download = std::make_shared<HeldDownload>();
  std::shared_ptr<kvtest::FakeHttpClient> httpClient = std::make_shared<kvtest::FakeHttpClient>();
  kvtest::RecordedDelays delays;
  std::shared_ptr<OptionsPreferencesService> options;
  kvtest::FakeCameraSelectionSource cameras;
  std::shared_ptr<ThreadGate> archiveGate = std::make_shared<ThreadGate>();
  // Stands for the person at the save prompt of the profile export: the export stays busy until
  // this is completed, and an empty value means that no place was chosen.
  Completer<std::optional<SaveProfileResult>> saveAnswer;
  // Keeps the task of the coroutine that shows the firmware update dialog, since that coroutine
  // goes on after the kind's `open` has returned.
  QCoro::Task<> running;
};

// Each phase opens a fresh dialog and clears the window afterwards. The order matters: the phase
// with the unavailable main action comes first because the Options kind cannot go back to it once
// its service is initialised, and the busy phase comes last because it opens gates that do not
// close again.
TEST_P(DialogKeyboardTest, TheOpenDialogOwnsTheKeyboard) {
  // Enter does nothing while the main action is unavailable.
  if (GetParam().canDisableMain) {
    OpenedDialog opened = openKind(false);
    ASSERT_TRUE(opened.dialog);
    // An unavailable control may be out of the Tab order. Then Enter is pressed wherever the
    // dialog itself has put the keyboard.
    if (opened.enterOn && (opened.enterOn->focusPolicy() & Qt::TabFocus)) tabTo(opened.dialog, opened.enterOn);
    if (HasFatalFailure()) return;
    press(Qt::Key_Return);
    // There is no event to wait for when nothing should happen, so a wrong press is given a moment
    // to show itself.
    kvtest::pump(20);
    EXPECT_FALSE(isClosed(opened.dialog));
    EXPECT_EQ(opened.mainPresses(), 0) << "Enter pressed an unavailable action";
    press(Qt::Key_Escape);
    EXPECT_TRUE(kvtest::waitUntil([&] { return isClosed(opened.dialog); }));
    closeAll();
  }

  // Tab stays inside with a focus mark; nothing reaches the page; Escape closes.
  {
    OpenedDialog opened = openKind(true);
    ASSERT_TRUE(opened.dialog);
    EXPECT_TRUE(isInside(opened.dialog, QApplication::focusWidget())) << "the keyboard stayed on the page";
    expectTabCyclesInside(opened.dialog);
    if (HasFatalFailure()) return;
    // A control of the page that takes the focus does not take the keyboard with it, and a key
    // on its way to the page ends in the dialog.
    page.field->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(isInside(opened.dialog, QApplication::focusWidget()));
    // Sent straight to a page button, past the focus. For the count to stay at 0 the key must be
    // stopped before it gets to the button's own event filter, so keeping the focus in the dialog
    // is not enough.
    QTest::keyClick(page.tabs[0], Qt::Key_F5);
    press(Qt::Key_F5);
    EXPECT_EQ(page.keys, 0);
    EXPECT_FALSE(isClosed(opened.dialog));

    press(Qt::Key_Escape);
    EXPECT_TRUE(kvtest::waitUntil([&] { return isClosed(opened.dialog); })) << "Escape did not close it";
    // Kinds without a main action leave this empty, and calling an empty std::function throws.
    if (opened.mainPresses) {
      EXPECT_EQ(opened.mainPresses(), 0);
    }
    EXPECT_EQ(QApplication::focusWidget(), page.tabs[1]) << "the keyboard did not go back to the page";
    closeAll();
  }

  // Enter in a text field or on the main control presses the main action.
  {
    OpenedDialog opened = openKind(true);
    ASSERT_TRUE(opened.dialog);
    // There is no look at the focus policy here as in the first phase: with the main action
    // available, its control has to be reachable by Tab.
    if (opened.enterOn) tabTo(opened.dialog, opened.enterOn);
    if (HasFatalFailure()) return;
    press(Qt::Key_Return);
    if (opened.mainPresses) {
      EXPECT_TRUE(kvtest::waitUntil([&] { return opened.mainPresses() == 1; })) << "Enter did not press it";
    } else {
      kvtest::pump(20);
      EXPECT_FALSE(isClosed(opened.dialog)) << "Enter closed a dialog without a main action";
    }
    closeAll();
  }

  // While it is busy, Escape leaves it open; afterwards it closes it.
  if (GetParam().hasBusyState) {
    OpenedDialog opened = openKind(true);
    ASSERT_TRUE(opened.dialog);
    opened.startBusy();
    if (HasFatalFailure()) return;
    press(Qt::Key_Escape);
    kvtest::pump(20);
    EXPECT_FALSE(isClosed(opened.dialog)) << "Escape cut the running work short";
    opened.endBusy();
    if (HasFatalFailure()) return;
    press(Qt::Key_Escape);
    EXPECT_TRUE(kvtest::waitUntil([&] { return isClosed(opened.dialog); }));
    closeAll();
  }
  // Counted since the fixture was built, so a key or click that leaked in any of the phases above
  // fails here.
  EXPECT_EQ(page.keys, 0);
  EXPECT_EQ(page.clicks, 0);
}

// For dialogs that have no main action and no busy state. With `mainPresses` empty, the test
// expects Enter to leave the dialog open.
template <class D>
OpenedDialog settingsDialog(D* dialog) {
  dialog->open();
  return {dialog, nullptr, nullptr, nullptr, nullptr};
}

// Called while the tests are being registered, before there is a fixture. It may therefore do no
// more than store functions; widgets are created when a test calls `open`.
std::vector<DialogKind> DialogKeyboardTest::kinds() {
  return {
      {"CameraSelection",
       [](DialogKeyboardTest& t, bool) {
         t.cameras.setCameras({"Cam A (/dev/video0)", "Cam B (/dev/video2)"});
         auto* dialog = new CameraSelectionDialog(&t.window, t.cameras.source());
         dialog->show();
         // The slots are used right below, so the grid has to be there first.
         EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }));
         auto* source = &t.cameras;
         // Counts the selections that reached the source instead of clicks. The source lives as
         // long as the fixture, but the count still starts at 0 for the Enter phase, because the
         // phase before it selects nothing.
         return OpenedDialog{dialog, dialog->slot(0), [source] { return static_cast<int>(source->selections.size()); },
                             nullptr, nullptr};
       }},
      {"NoCamera",
       [](DialogKeyboardTest& t, bool) {
         t.cameras.setCameras({});
         auto* dialog = new NoCameraDialog(&t.window, t.cameras.source());
         dialog->open();
         return OpenedDialog{dialog, nullptr, nullptr, nullptr, nullptr};
       }},
      {"Options",
       [](DialogKeyboardTest& t, bool available) {
         // An uninitialised service is what makes OK unavailable. The service is shared by all
         // phases and stays initialised, hence the check before doing it again.
         if (available && !t.options->isInitialized()) kvtest::run(t.options->initialize());
         auto* dialog = new OptionsDialog(&t.window, t.options);
         dialog->open();
         // Enter is tried on a dropdown, where it has to press OK instead of opening the menu.
         return OpenedDialog{dialog, dialog->streamFormatDropdown(), pressesOf(dialog->okButton()), nullptr, nullptr};
       },
       true},
      {"ThemeSelector",
       [](DialogKeyboardTest& t, bool) {
         auto* dialog = new ThemeSelectorDialog(&t.window);
         dialog->open();
         return OpenedDialog{dialog, dialog->okButton(), pressesOf(dialog->okButton()), nullptr, nullptr};
       }},
      {"CustomizeLogo",
       [](DialogKeyboardTest& t, bool) {
         auto* dialog = new CustomizeLogoDialog(&t.window);
         dialog->open();
         EXPECT_TRUE(kvtest::settle());  // it has taken the current logo
         // Switched after the settle, so that it comes later than the taking over of the current
         // logo. The custom text mode is the one whose text field Enter is tried in.
         dialog->setMode(LogoMode::customText);
         return OpenedDialog{dialog, dialog->textField()->lineEdit(), pressesOf(dialog->okButton()), nullptr, nullptr};
       }},
      {"GeneralSettings",
       [](DialogKeyboardTest& t, bool) { return settingsDialog(new GeneralSettingsDialog(&t.window)); }},
      {"About", [](DialogKeyboardTest& t, bool) { return settingsDialog(new AboutDialog(&t.window)); }},
      {"RouteConfig",
       [](DialogKeyboardTest& t, bool available) {
         auto activate = [](std::string) -> QCoro::Task<Result<Unit>> { co_return Result<Unit>::right(Unit{}); };
         // The folder decides about availability: "routes" holds one file to activate and
         // "no_routes" holds none.
         auto* dialog =
             new RouteConfigDialog(&t.window, t.files.filePath(available ? "routes" : "no_routes"), activate);
         dialog->open();
         EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog->fileDropdown()->look().isLoading; }));
         return OpenedDialog{dialog, dialog->activateButton(), pressesOf(dialog->activateButton()), nullptr, nullptr};
       },
       true},
      {"ExportLog",
       [](DialogKeyboardTest& t, bool available) {
         auto* dialog = new ExportLogDialog(&t.window, t.logEnvironment(available));
         dialog->open();
         EXPECT_TRUE(kvtest::waitUntil([&] { return !dialog->isFindingLogFiles(); }));
         // The busy functions run long after `open` has returned, so they hold a guarded pointer
         // instead of a raw one.
         QPointer<ExportLogDialog> watched(dialog);
         auto gate = t.archiveGate;
         return OpenedDialog{dialog, dialog->fileNameField()->lineEdit(), pressesOf(dialog->exportButton()),
                             [watched] {
                               kvtest::click(watched->exportButton());
                               // Stays true until the gate opens, because the archive writer waits
                               // there on its pool thread.
                               ASSERT_TRUE(kvtest::waitUntil([&] { return watched->isExporting(); }));
                             },
                             [watched, gate] {
                               // The gate stays open from now on. This also frees a writer that
                               // the Enter phase may have left waiting when its dialog was
                               // deleted.
                               gate->open();
                               ASSERT_TRUE(kvtest::waitUntil([&] { return !watched->isExporting(); }));
                             }};
       },
       true, true},
      {"SaveProfile",
       [](DialogKeyboardTest& t, bool available) {
         SaveProfileDialog::Environment env;
         // An empty documents folder leaves the dialog without a place to save to, which makes
         // Save unavailable.
         env.documentsFolder = [&t, available] { return available ? t.files.path() : QString(); };
         auto* dialog = new SaveProfileDialog(&t.window, ProfileEntity(), env);
         dialog->open();
         EXPECT_TRUE(kvtest::waitUntil([dialog] { return dialog->isFilled(); }));
         return OpenedDialog{dialog, dialog->fileNameField()->lineEdit(), pressesOf(dialog->saveButton()), nullptr,
                             nullptr};
       },
       true},
      {"ExportProfile",
       [](DialogKeyboardTest& t, bool available) {
         t.mainCamera = MainCameraValue::data(
             kvtest::selectedCamera("/dev/video0", ControlMode::isp, KyCameraInterfaceType::usb, "CamA"));
         // Added before loading, so that the loaded list has at least one profile for
         // `chooseProfile(0)` to pick.
         kvtest::run(t.repository->addProfile("CamA"));
         kvtest::run(t.holder()->loadProfiles("CamA"));
         ExportProfileDialog::Environment env;
         env.askSaveLocation = [&t](QWidget*, ProfileEntity) -> QCoro::Task<std::optional<SaveProfileResult>> {
           // Takes the completer from the fixture and suspends on it, so the dialog counts as
           // exporting until the busy phase gives its answer.
           Completer<std::optional<SaveProfileResult>> answer = t.saveAnswer;
           std::optional<SaveProfileResult> chosen = co_await answer;
           co_return chosen;
         };
         auto* dialog = new ExportProfileDialog(&t.window, env);
         dialog->open();
         if (available) dialog->chooseProfile(0);
         QPointer<ExportProfileDialog> watched(dialog);
         return OpenedDialog{dialog, dialog->profileDropdown(), pressesOf(dialog->exportButton()),
                             [watched] {
                               kvtest::click(watched->exportButton());
                               // Checked without waiting: the export must be marked as running by
                               // the time the click returns, or an Escape pressed right after it
                               // could still close the dialog.
                               ASSERT_TRUE(watched->isExporting());
                             },
                             [watched, &t] {
                               // Answers like a cancelled save prompt, so the export ends without
                               // writing a file and the dialog stays open.
                               t.saveAnswer.complete(std::nullopt);
                               ASSERT_TRUE(kvtest::waitUntil([&] { return !watched->isExporting(); }));
                             }};
       },
       true, true},
      {"FilePicker",
       [](DialogKeyboardTest& t, bool available) {
         auto* dialog = FilePickerDialogFactory::open(
             &t.window,
             FilePickerDialogConfig::saveFilePicker(std::vector<QString>{"img"}, t.files.path(),
                                                    available ? std::optional<QString>("a.img") : std::nullopt));
         // Listed in the folder it was opened in.
         EXPECT_TRUE(kvtest::waitUntil([&] {
           // All three conditions are needed: the first navigation is over, the list is no longer
           // loading, and the label shows the folder asked for. An empty list would do here, as it
           // is the file name that makes the main action available.
           return !dialog->initialNavigationPending() && dialog->listPage() != "loading" &&
                  dialog->currentFolderLabel()->text() == t.files.path();
         }));
         return OpenedDialog{dialog, dialog->fileNameField(), pressesOf(dialog->confirmButton()), nullptr, nullptr};
       },
       true},
      {"OpenFilePicker",
       [](DialogKeyboardTest& t, bool available) {
         // Select is available once the routing file is chosen; without it the keys start on a
         // folder, where Enter opens it.
         const QString folder = available ? t.files.filePath("routes") : t.files.path();
         auto* dialog = FilePickerDialogFactory::open(
             &t.window, FilePickerDialogConfig::filePicker(std::vector<QString>{"yaml"}, "Pick", folder));
         EXPECT_TRUE(kvtest::waitUntil([&] {
           return !dialog->initialNavigationPending() && dialog->listPage() == "items" &&
                  dialog->currentFolderLabel()->text() == folder;
         }));
         if (available) {
           QListWidget* rows = dialog->itemList();
           // A list is a scroll area, so mouse events belong on its viewport, and visualItemRect
           // is given in the viewport's coordinates. Row 0 is the one routing file in the folder.
           QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
         }
         return OpenedDialog{dialog, dialog->listing(), pressesOf(dialog->confirmButton()), nullptr, nullptr};
       },
       true},
      {"FolderPicker",
       [](DialogKeyboardTest& t, bool) {
         // Has no unavailable variant: the folder being shown can itself be confirmed, without
         // choosing a row.
         auto* dialog =
             FilePickerDialogFactory::open(&t.window, FilePickerDialogConfig::directoryPicker(t.files.path()));
         EXPECT_TRUE(kvtest::waitUntil([&] {
           return !dialog->initialNavigationPending() && dialog->listPage() == "items" &&
                  dialog->currentFolderLabel()->text() == t.files.path();
         }));
         return OpenedDialog{dialog, dialog->confirmButton(), pressesOf(dialog->confirmButton()), nullptr, nullptr};
       }},
      {"FirmwareList",
       [](DialogKeyboardTest& t, bool available) {
         std::vector<FirmwareItemEntity> releases;
         if (available) {
           // Row 0 is 24.04.18, which differs from the version 24.03.11 passed to the dialog
           // below. With no releases at all the list has no rows, and Enter is tried on the update
           // button instead.
           releases.push_back({"24.04.18",
                               "https://download.example.test/fw/KV_v24.04.18.img",
                               "2024-04-18",
                               {"Faster start"},
                               std::nullopt,
                               false});
           releases.push_back({"24.03.11",
                               "https://download.example.test/fw/KV_v24.03.11.img",
                               "2024-03-11",
                               {"First release"},
                               std::nullopt,
                               false});
         }
         auto* dialog = new FirmwareListDialog(&t.window, releases, "Kovira KV-0821-C12-M", FirmwareType::uvcWrc,
                                               std::string("24.03.11"));
         dialog->open();
         QPointer<FirmwareListDialog> watched(dialog);
         auto held = t.download;
         // Enter on the release list presses "Update to This Version".
         QWidget* enterOn = dialog->rows().empty() ? static_cast<QWidget*>(dialog->updateButton()) : dialog->rows()[0];
         // Counts presses of the update button even though Enter is pressed on a row, which shows
         // that the row hands the key on to the main action.
         return OpenedDialog{dialog, enterOn, pressesOf(dialog->updateButton()),
                             // "Save As" downloads the release: the file is chosen in the save picker, then it is held.
                             [watched, held] {
                               spawn(watched->saveAs());
                               UnifiedFilePickerDialog* picker = nullptr;
                               ASSERT_TRUE(kvtest::waitUntil([&] {
                                 // The save picker is an overlay of its own in the same window, so
                                 // it is searched from there. It may not exist yet on the first
                                 // tries, and its button must be enabled before the click can
                                 // count.
                                 picker = watched->window()->findChild<UnifiedFilePickerDialog*>();
                                 return picker && picker->isOpen() && picker->isConfirmEnabled();
                               }));
                               kvtest::click(picker->confirmButton());
                               // `calls` runs over the whole test, so waiting for exactly 1 also
                               // relies on the earlier phases having started no download.
                               ASSERT_TRUE(kvtest::waitUntil([&] { return held->calls == 1; }));
                             },
                             [held] {
                               held->release.complete();
                               kvtest::pump(20);
                             }};
       },
       true, true},
      {"FirmwareUpdate",
       [](DialogKeyboardTest& t, bool) {
         // The run started by the Enter phase gets this single event and ends in an error, so
         // nothing is left running when the next dialog opens.
         t.uvc->script = {UpdateEvent::error("UVC firmware update failed")};
         const FirmwareItemEntity release{"24.04.18", "u", "d", {}, std::nullopt, false};
         // The lambda has no captures on purpose. It is a temporary that is gone after this
         // statement, while the coroutine runs on; parameters are copied into the coroutine's
         // frame, captures would dangle.
         t.running = [](QWidget* window, FirmwareItemEntity firmware) -> QCoro::Task<> {
           auto showing =
               FirmwareUpdateDialog::show(window, FirmwareType::uvcWrc, FirmwareUpdateMode::online, firmware);
           co_await std::move(showing);
         }(&t.window, release);
         // The dialog is there already because a QCoro task starts at once and runs up to its
         // first suspension before control comes back here.
         auto* dialog = t.window.findChild<FirmwareUpdateDialog*>();
         EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Are you sure?"; }));
         QPointer<FirmwareUpdateDialog> watched(dialog);
         auto uvc = t.uvc;
         // The scripted update is shared by all phases, so runs are counted from here. After the
         // Enter phase has made one run, the busy phase starts with `runsBefore` = 1 and still
         // reports 0 presses.
         const int runsBefore = uvc->runs;
         // A bare Enter never starts a firmware write: only a press of "Yes, update Now!" does.
         QTest::keyClick(dialog, Qt::Key_Return);
         kvtest::pump(20);
         EXPECT_EQ(uvc->runs, runsBefore) << "Enter on the dialog started the update";
         return OpenedDialog{dialog, dialog->buttons().front(), [uvc, runsBefore] { return uvc->runs - runsBefore; },
                             [watched, uvc] {
                               // Set before the click, because the click starts the run. With a
                               // completer in place the scripted run is held until `endBusy`
                               // completes it; the error that follows ends it.
                               uvc->release = Completer<void>();
                               uvc->script = {UpdateEvent::updating("Updating UVC Firmware", 40, true,
                                                                    FirmwareUpdateStep::updatingUvcFirmware, "40%"),
                                              UpdateEvent::error("UVC firmware update failed")};
                               kvtest::click(watched->buttons().front());
                               // The buttons disappear while the update runs, so an empty list is
                               // the sign that the busy state has been reached.
                               ASSERT_TRUE(kvtest::waitUntil([&] { return watched->buttons().empty(); }));
                               // Nothing to press while it runs.
                               const int runs = uvc->runs;
                               QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                               EXPECT_EQ(uvc->runs, runs);
                             },
                             [watched, uvc] {
                               uvc->release->complete();
                               // After the scripted error the dialog offers two buttons again,
                               // which shows that the run is over and Escape may close it.
                               ASSERT_TRUE(kvtest::waitUntil([&] { return watched->buttons().size() == 2; }));
                             }};
       },
       false, true},
      {"AddCamera",
       [](DialogKeyboardTest& t, bool available) {
         auto* dialog = AddCameraDialogClean::showDialog(&t.window, 0);
         EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->isInitialized(); }));
         // Chooses the camera through the notifier instead of the dropdown. Index 0 is the one
         // camera that SetUp puts in the list; without a choice the confirm button stays disabled.
         if (available) t.root.container().read(addCameraDialogNotifierProvider)->updateSelectedCamera(0);
         auto* confirm = dialog->actionsSection()->confirmButton();
         if (available) {
           // The change has to travel from the notifier to the button, so the button is waited for
           // instead of read at once.
           EXPECT_TRUE(kvtest::waitUntil([&] { return confirm->isButtonEnabled(); }));
         }
         return OpenedDialog{dialog, confirm, pressesOf(confirm), nullptr, nullptr};
       },
       true},
  };
}

INSTANTIATE_TEST_SUITE_P(EveryKind, DialogKeyboardTest, ::testing::ValuesIn(DialogKeyboardTest::kinds()),
                         [](const ::testing::TestParamInfo<DialogKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
