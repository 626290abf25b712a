// Firmware updates in the whole application: the real start-up, views and simulated cameras, HOME
// in a temporary folder, the download server on this machine serving the application's own
// catalogue and images. One run per process.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "core/utils/asset_paths.h"
#include "core/utils/firmware_paths.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/firmware_management/presentation/providers/firmware_update_provider.h"
#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "features/firmware_management/presentation/widgets/firmware_list_dialog.h"
#include "features/firmware_management/presentation/widgets/firmware_update_dialog.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;

// The simulator's state is looked up by this device path, and the camera dropdown carries the same
// string as its item value, so one constant finds the camera on both sides.
constexpr const char* kUsbCamera = "/dev/video0";
// Ends with a slash because the image paths, such as "uvc_firmware/KV0821_UVC_v24.04.18.img", are
// appended to it directly, both when responses are registered and when requests are counted.
const QString kReleasePath = "/.koviraviewer/firmware/";

// An asset that cannot be opened gives an empty array and no error, so a caller that depends on
// the content has to check isEmpty() itself, as SetUp does for the catalogue and the images.
QByteArray assetBytes(const QString& relativePath) {
  QFile file(AssetPaths::filePath(relativePath));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the update dialog showed for each published event.
struct ShownEvent {
  // Both labels are read at the same event, so a percentage in the subheader can be tied to the
  // phase that the header names at that moment.
  QString header;
  QString subheader;
};

// Drives one update the way a user does. A test starts the application, opens the tools tab, gets
// a row from readyRow() and hands it to runUpdateFrom(), which clicks through to the running
// update and leaves a listener behind. That listener fills shownEvents while the test waits for
// the final header, and shownPercentages() reads the progress back out of it. pressOk() ends a
// successful run. SetUp only prepares the server and the environment, so each test can still
// change a response or inject a fault before the application starts.
class FirmwareUpdateEndToEndTest : public kvtest::AppTestFixture {
 protected:
  // The server address and the temporary folder go into the environment here, ahead of the start()
  // that each test makes, so the application launches with them already in place.
  void SetUp() override {
    AppTestFixture::SetUp();
    // The application's own catalogue, its releases on this server.
    QByteArray catalogue = assetBytes("assets/firmware/metadata/firmware_list_offline.json");
    // A fatal failure in SetUp makes googletest skip the test body, so an asset that is missing is
    // reported here and not as a timeout somewhere in the dialogs.
    ASSERT_FALSE(catalogue.isEmpty());
    // Only the scheme and host are swapped. The path behind them stays as the catalogue has it,
    // which is why the images below have to be registered under exactly those paths.
    catalogue.replace("https://download.kovira.com", QByteArray::fromStdString(server.url()));
    server.on("/.koviraviewer/.firmware_list.json", LocalHttpServer::Response::ok(catalogue));
    server.on("/.koviraviewer/.camera_modules.json",
              LocalHttpServer::Response::ok(assetBytes("assets/firmware/metadata/camera_modules.json")));
    for (const QString& image :
         {QString("isp_firmware/KV0821/KV0821_ISP_v1.7.0.bin"), QString("isp_firmware/KV0821/KV0821_ISP_v1.6.2.bin"),
          QString("uvc_firmware/KV0821_UVC_v24.04.18.img")}) {
      const QByteArray bytes = assetBytes("assets/firmware/" + image);
      ASSERT_FALSE(bytes.isEmpty()) << image.toStdString();
      server.on(kReleasePath + image, LocalHttpServer::Response::ok(bytes));
    }
    savedServer = qgetenv("KOVIRA_DOWNLOAD_SERVER");
    qputenv("KOVIRA_DOWNLOAD_SERVER", QByteArray::fromStdString(server.url()));
    // A temporary folder of this test's own, to see that nothing is copied there.
    savedTemp = qgetenv("TMPDIR");
    // The folder lies below HOME, so filesNamed() searches it too: an image copied to the
    // temporary folder would turn up as a second path in its result.
    ASSERT_TRUE(QDir().mkpath(home.filePath("tmp")));
    qputenv("TMPDIR", home.filePath("tmp").toUtf8());
  }
  // The simulator is a singleton, so a fault that a test set before an assertion ended it early
  // would stay active without clearFaults(). The subscription is closed before the base class
  // tears down, because its callback captures this fixture and writes to shownEvents.
  void TearDown() override {
    kvtest::SimControl::instance().clearFaults();
    recording.close();
    qputenv("KOVIRA_DOWNLOAD_SERVER", savedServer);
    qputenv("TMPDIR", savedTemp);
    AppTestFixture::TearDown();
  }

  // Starts the application with the maker's USB camera as the main camera.
  void startWithUsbCamera() {
    start();
    // An ASSERT_ inside start() only returns from start(). Without this check the test would go on
    // to choose a camera in an application that did not come up.
    if (HasFatalFailure()) return;
    chooseReadyCamera(kUsbCamera);
  }
  void openToolsTab() { QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton); }

  // Starts the preview with its play button and waits for painted frames.
  QSize playAndWaitForFrames(CameraPreviewSection* preview) {
    // ASSERT_ macros need a function that returns void, so the steps here use EXPECT_ and go on
    // after a failure. The caller recognises a failed start by the empty size.
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
    QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
    // The texture view is fetched only after a rate is displayed, and its painted size is then
    // polled separately, since a rate on the label does not by itself show that the view has
    // painted a frame.
    EXPECT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->text().startsWith("FPS: "); }, 15000));
    TextureView* view = preview->textureWidget()->textureView();
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    EXPECT_TRUE(kvtest::waitUntil([&] { return !view->paintedFrameSize().isEmpty(); }, 10000));
    return view->paintedFrameSize();
  }

  // The panel's row of `label` once its latest check has answered and its button can be pressed.
  FirmwareRowView* readyRow(const QString& label) {
    FirmwareRowView* found = nullptr;
    const bool ready = kvtest::waitUntil(
        [&] {
          auto* panel = shown<FirmwareInformationContent>();
          // Reset on every poll, so the pointer that is returned comes from the last look at the
          // panel and not from a row seen in an earlier one.
          found = nullptr;
          if (!panel) return false;
          for (FirmwareRowView* row : panel->rows()) {
            if (row->row().label == label) found = row;
          }
          // isLatest() is an optional: it is empty until the check has answered, then true or
          // false. Testing has_value() therefore accepts both answers, and the caller decides
          // which one it expects.
          return found && found->isLatest().has_value() && found->updateButton()->isButtonEnabled();
        },
        20000);
    EXPECT_TRUE(ready) << label.toStdString();
    return ready ? found : nullptr;
  }
  // The text of the row of `label` ("<label>: <version>"), or "<none>".
  QString rowText(const QString& label) {
    if (auto* panel = shown<FirmwareInformationContent>()) {
      for (FirmwareRowView* row : panel->rows()) {
        if (row->row().label == label) return row->row().label + ": " + row->versionLabel()->text();
      }
    }
    return "<none>";
  }

  // From "Update" in the row to the running update: the release list opens with its newest
  // release selected, "Update to This Version", then "Yes, update Now!". Records what the update
  // dialog shows for every event and runs `onEvent` with it.
  FirmwareUpdateDialog* runUpdateFrom(FirmwareRowView* row, const QString& listTitle,
                                      std::function<void(const ShownEvent&)> onEvent = nullptr) {
    QTest::mouseClick(row->updateButton(), Qt::LeftButton, {}, row->updateButton()->rect().center());
    FirmwareListDialog* list = nullptr;
    // The predicate assigns the pointer while it polls, so after a successful wait the variable
    // holds the open dialog, and after a timeout it is null and the function gives up. The update
    // dialog below is found the same way.
    EXPECT_TRUE(kvtest::waitUntil([&] { return (list = shown<FirmwareListDialog>()) != nullptr; }, 20000));
    if (!list) return nullptr;
    EXPECT_EQ(list->titleLabel()->text(), listTitle) << "served by the download server, not the assets";
    QTest::mouseClick(list->updateButton(), Qt::LeftButton, {}, list->updateButton()->rect().center());
    FirmwareUpdateDialog* dialog = nullptr;
    EXPECT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<FirmwareUpdateDialog>()) != nullptr; }, 10000));
    if (!dialog) return nullptr;
    // The question has to be showing before buttons() is read, because the buttons depend on the
    // stage: the tests find a single one after success and two after a failure.
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Are you sure?"; }, 10000));
    // Registered after the dialog's own listener: the labels already show each event.
    QPointer<FirmwareUpdateDialog> watched(dialog);
    // The callback holds the dialog through a QPointer, which becomes null when the dialog is
    // deleted, so events published after that are dropped. The subscription is kept in the fixture
    // since it must outlive this function. shownEvents is not cleared here: a test that runs two
    // updates has to empty it in between.
    recording = ProviderContainer::root().listen(firmwareUpdateProvider, [this, watched, onEvent]() {
      if (!watched) return;
      shownEvents.push_back({watched->headerLabel()->text(), watched->subheaderLabel()->text()});
      if (onEvent) onEvent(shownEvents.back());
    });
    QWidget* confirm = dialog->buttons().front();
    // Clicked only after the listener is registered, so that the first event of the run is
    // recorded too.
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    return dialog;
  }
  // The percentages the dialog showed under `header`, in order.
  std::vector<int> shownPercentages(const QString& header) const {
    // Anchored at both ends, so only a subheader that is nothing but a percentage counts. With the
    // header "Updating...", the subheader "45%" yields 45, while "Please wait..." is skipped.
    static const QRegularExpression percent("^(\\d+)%$");
    std::vector<int> values;
    for (const ShownEvent& event : shownEvents) {
      const auto match = percent.match(event.subheader);
      if (event.header == header && match.hasMatch()) values.push_back(match.captured(1).toInt());
    }
    return values;
  }
  // Equal neighbours are allowed, because is_sorted only rejects a step down: 10, 10, 55, 100
  // passes and 10, 55, 40, 100 fails. The emptiness check must stay first and fatal, as back() on
  // an empty vector is undefined.
  static void expectRisingTo100(const std::vector<int>& values) {
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
    EXPECT_EQ(values.back(), 100) << ::testing::PrintToString(values);
  }
  // Presses "OK" and waits until both dialogs have gone.
  void pressOk(FirmwareUpdateDialog* dialog) {
    // The single button distinguishes the success stage from the question and the failure. After
    // this call the dialog pointer must be treated as gone, since the wait below ends only when
    // neither dialog is shown.
    ASSERT_EQ(dialog->buttons().size(), 1u);
    QWidget* ok = dialog->buttons().front();
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return shown<FirmwareUpdateDialog>() == nullptr && shown<FirmwareListDialog>() == nullptr; }, 10000));
  }
  // Every file of that name below HOME, as paths relative to HOME.
  QStringList filesNamed(const QString& name) const {
    QStringList found;
    // QDir::Hidden makes the iterator report hidden files and also descend into folders whose
    // names begin with a dot, so a copy in such a folder is not overlooked.
    QDirIterator it(home.path(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(home.path()).relativeFilePath(it.next());
    return found;
  }

  LocalHttpServer server;
  QByteArray savedServer;
  QByteArray savedTemp;
  std::vector<ShownEvent> shownEvents;
  ProviderSubscription recording;
};

TEST_F(FirmwareUpdateEndToEndTest, ChoosingACameraAsksForEachCatalogueOnce) {
  startWithUsbCamera();
  openToolsTab();
  // Every row of the panel has its answer: the lookups of all its holders have ended.
  for (const QString& label : {QString("UVC Version"), QString("Sensor Version")}) ASSERT_NE(readyRow(label), nullptr);

  // Counted only after both rows have answered, when no lookup is still to come. The two rows need
  // the same catalogue, so a row that fetched its own copy would raise the count to 2.
  EXPECT_EQ(server.countOf("/.koviraviewer/.firmware_list.json"), 1);
  EXPECT_EQ(server.countOf("/.koviraviewer/.camera_modules.json"), 1);
}

TEST_F(FirmwareUpdateEndToEndTest, ASensorUpdateDownloadsTheNewerReleaseWritesItAndTheCameraStreamsAgain) {
  startWithUsbCamera();
  auto* preview = shown<CameraPreviewSection>();
  ASSERT_NE(preview, nullptr);
  // Streaming before the update matters twice: the update then starts on a camera that is in use,
  // and the size painted now is the reference for the stream that is started again at the end.
  const QSize sizeBefore = playAndWaitForFrames(preview);
  ASSERT_FALSE(sizeBefore.isEmpty());
  openToolsTab();

  FirmwareRowView* row = readyRow("Sensor Version");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(rowText("Sensor Version"), "Sensor Version: 1.6.2");
  // Comparing the optional with false also fails when it is empty, so this demands an actual
  // answer that a newer release exists.
  EXPECT_EQ(row->isLatest(), false);
  EXPECT_TRUE(row->updateButton()->config().isInitiallyHovered) << "a newer release is offered highlighted";

  FirmwareUpdateDialog* dialog = runUpdateFrom(row, "Sensor Firmware Update");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Congrats!"; }, 60000))
      << dialog->headerLabel()->text().toStdString() << " / " << dialog->subheaderLabel()->text().toStdString();
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Updated Successfully!");
  expectRisingTo100(shownPercentages("Updating..."));
  EXPECT_EQ(preview->overlayButton()->kind(), OverlayButtonKind::play) << "the preview shows its stopped state";
  EXPECT_TRUE(preview->fpsDisplay()->text().isEmpty());
  // Asks the simulated camera itself, so the version is confirmed independently of what the dialog
  // claims.
  EXPECT_EQ(kvtest::SimControl::instance().cameraState(kUsbCamera)["firmware"]["sensor"], "1.7.0");

  pressOk(dialog);
  // Polled because the row reaches this text only some time after the dialogs close: it needs both
  // the new version and the answer that nothing newer exists, which adds "(latest)".
  EXPECT_TRUE(kvtest::waitUntil([&] { return rowText("Sensor Version") == "Sensor Version: 1.7.0 (latest)"; }, 20000))
      << rowText("Sensor Version").toStdString();

  // Downloaded once, into the firmware folder only.
  EXPECT_EQ(server.countOf(kReleasePath + "isp_firmware/KV0821/KV0821_ISP_v1.7.0.bin"), 1);
  const QString saved = FirmwarePaths::getFirmwareDownloadPath() + "/KV0821_ISP_v1.7.0.bin";
  QFile image(saved);
  ASSERT_TRUE(image.open(QIODevice::ReadOnly)) << saved.toStdString();
  EXPECT_EQ(image.readAll(), assetBytes("assets/firmware/isp_firmware/KV0821/KV0821_ISP_v1.7.0.bin"));
  // The whole list is compared, so this fails if the image is absent from the firmware folder and
  // also if a second copy lies anywhere else below HOME.
  EXPECT_EQ(filesNamed("KV0821_ISP_v1.7.0.bin"), QStringList{QDir(home.path()).relativeFilePath(saved)});

  // The camera was left idle in its own format: play streams again at the size it had.
  EXPECT_EQ(playAndWaitForFrames(preview), sizeBefore);
}

// In the release list the keyboard picks the release: Down moves the selection to the older
// release, and Enter, then "Yes, update Now!", write that one, not the newest.
TEST_F(FirmwareUpdateEndToEndTest, TheReleaseTheKeyboardIsOnInTheListIsTheOneWritten) {
  startWithUsbCamera();
  openToolsTab();
  FirmwareRowView* row = readyRow("Sensor Version");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(rowText("Sensor Version"), "Sensor Version: 1.6.2");
  // Sends the key to whichever widget has the focus, as a real keyboard would, and then runs the
  // event loop so that the focus and selection have settled before the next line reads them.
  auto type = [](Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    kvtest::pump(5);
  };
  QTest::mouseClick(row->updateButton(), Qt::LeftButton, {}, row->updateButton()->rect().center());
  FirmwareListDialog* list = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (list = shown<FirmwareListDialog>()) != nullptr; }, 20000));
  ASSERT_EQ(list->rows().size(), 2u);
  // Limited to ten presses, so a row that Tab cannot reach fails the assertion that follows and
  // does not loop forever.
  for (int i = 0; i < 10 && QApplication::focusWidget() != list->rows()[0]; ++i) type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), list->rows()[0]);
  EXPECT_EQ(list->selected()->version, "1.7.0");
  type(Qt::Key_Down);
  ASSERT_EQ(QApplication::focusWidget(), list->rows()[1]);
  EXPECT_EQ(list->rows()[1]->text(), "1.6.2 (current)");
  EXPECT_EQ(list->selected()->version, "1.6.2");
  type(Qt::Key_Return);

  FirmwareUpdateDialog* dialog = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<FirmwareUpdateDialog>()) != nullptr; }, 10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Are you sure?"; }, 10000));
  for (int i = 0; i < 10 && QApplication::focusWidget() != dialog->buttons().front(); ++i) type(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), dialog->buttons().front());
  type(Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Congrats!"; }, 60000))
      << dialog->headerLabel()->text().toStdString() << " / " << dialog->subheaderLabel()->text().toStdString();
  EXPECT_EQ(server.countOf(kReleasePath + "isp_firmware/KV0821/KV0821_ISP_v1.6.2.bin"), 1);
  // The camera already ran 1.6.2, so its version reads the same before and after. The two download
  // counts are what prove that the older release was fetched and the newest one was not.
  EXPECT_EQ(server.countOf(kReleasePath + "isp_firmware/KV0821/KV0821_ISP_v1.7.0.bin"), 0);
  EXPECT_EQ(kvtest::SimControl::instance().cameraState(kUsbCamera)["firmware"]["sensor"], "1.6.2");
  pressOk(dialog);
  // No "(latest)" follows the version this time, since 1.7.0 is still on offer.
  EXPECT_TRUE(kvtest::waitUntil([&] { return rowText("Sensor Version") == "Sensor Version: 1.6.2"; }, 20000))
      << rowText("Sensor Version").toStdString();
}

TEST_F(FirmwareUpdateEndToEndTest, AUvcUpdateRunsInProgramModeAndTheCameraSelectedAgainReportsTheNewVersion) {
  auto& sim = kvtest::SimControl::instance();
  startWithUsbCamera();
  openToolsTab();
  FirmwareRowView* row = readyRow("UVC Version");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(rowText("UVC Version"), "UVC Version: 24.03.11");
  EXPECT_TRUE(row->updateButton()->config().isInitiallyHovered);

  // The application's discovery does not see the camera leave (its reads fail during the run):
  // the camera re-enumerates without the application noticing, as with a write shorter than
  // the discovery period.
  sim.failOperation("discoverCameraDevices", -1);
  // Once the camera is in program mode, before the write starts.
  std::optional<json> programMode;
  // Both values stay empty until the awaited event occurs, so the later has_value() check proves
  // that the dialog really passed through that stage.
  std::optional<json> discovery;
  FirmwareUpdateDialog* dialog = runUpdateFrom(row, "UVC Firmware Update", [&](const ShownEvent& event) {
    // The condition on programMode keeps the first matching event only. The state is read inside
    // the callback, while the dialog shows this text, because a look after the run would find the
    // camera back in normal mode.
    if (event.header == "Updating UVC Firmware" && event.subheader == "Please wait..." && !programMode) {
      programMode = sim.cameraState(kUsbCamera)["programMode"];
      discovery = sim.globalState()["discovery"];
    }
  });
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Congrats!"; }, 60000))
      << dialog->headerLabel()->text().toStdString() << " / " << dialog->subheaderLabel()->text().toStdString();
  EXPECT_EQ(dialog->subheaderLabel()->text(), "Updated Successfully! Please select the camera to refresh.");
  ASSERT_TRUE(programMode.has_value());
  EXPECT_EQ(*programMode, true);
  // Searches the serialised discovery state for the path, which works whatever its structure is.
  // The dereference is covered by the assertion on programMode, as both are filled in the same
  // branch.
  EXPECT_EQ(discovery->dump().find(kUsbCamera), std::string::npos) << discovery->dump();
  expectRisingTo100(shownPercentages("Updating UVC Firmware"));
  EXPECT_TRUE(kvtest::waitUntil([&] { return !mainCamera(); }, 10000)) << "a good UVC write deselects the camera";
  // Discovery can answer again from here on, before the camera is looked up in the dropdown and
  // selected once more.
  sim.clearFaults();
  EXPECT_EQ(sim.cameraState(kUsbCamera)["firmware"]["usb"], "24.04.18");
  EXPECT_EQ(sim.cameraState(kUsbCamera)["programMode"], false);
  pressOk(dialog);

  // Selected again in the camera information panel, it reports the new USB version.
  auto* info = shown<CameraInformation>();
  ASSERT_NE(info, nullptr);
  int index = -1;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        if (!info->dropdown()->config().items) return false;
        const auto& items = *info->dropdown()->config().items;
        for (size_t i = 0; i < items.size(); ++i) {
          // Remembers the position and not the item, because the menu row to click is addressed by
          // the same index. The items are read anew on each poll, as the list may not contain the
          // camera yet.
          if (items[i].value == kUsbCamera) index = static_cast<int>(i);
        }
        return index >= 0;
      },
      15000));
  QTest::mouseClick(info->dropdown(), Qt::LeftButton);
  ASSERT_TRUE(info->dropdown()->isMenuOpen());
  QTest::mouseClick(info->dropdown()->menu()->row(index), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // After the deselection mainCamera() is null at first. The wait therefore asks for a
        // camera, for the right path and for finished initialisation, in that order.
        auto camera = mainCamera();
        return camera && camera->devicePath() == kUsbCamera && camera->isInitialized();
      },
      15000));
  EXPECT_TRUE(kvtest::waitUntil([&] { return rowText("UVC Version") == "UVC Version: 24.04.18 (latest)"; }, 20000))
      << rowText("UVC Version").toStdString();
  EXPECT_EQ(
      filesNamed("KV0821_UVC_v24.04.18.img"),
      QStringList{
          QDir(home.path()).relativeFilePath(FirmwarePaths::getFirmwareDownloadPath() + "/KV0821_UVC_v24.04.18.img")});
}

TEST_F(FirmwareUpdateEndToEndTest, DownloadedBytesThatAreNoFirmwareImageFailAndTheCameraKeepsItsVersions) {
  // The server sends random bytes in place of both images.
  QByteArray random(300000, '\0');
  for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  // SetUp registered the real images under these same paths. The replacement is made before the
  // application starts, so no download can come before it.
  for (const QString& image :
       {QString("isp_firmware/KV0821/KV0821_ISP_v1.7.0.bin"), QString("uvc_firmware/KV0821_UVC_v24.04.18.img")})
    server.on(kReleasePath + image, LocalHttpServer::Response::ok(random));
  auto& sim = kvtest::SimControl::instance();
  startWithUsbCamera();
  openToolsTab();

  struct Case {
    QString row;
    QString listTitle;
    // Compared with the error message in the provider's state, since the dialog itself shows just
    // "Update Failed" for both kinds of firmware.
    std::string sdkText;
    // The key of this firmware in the simulator's state, so "usb" belongs to the row labelled "UVC
    // Version".
    const char* version;
  };
  // Both cases run in the same application, so the second also shows that the camera can still be
  // offered an update after the first one failed.
  for (const Case& c : {Case{"Sensor Version", "Sensor Firmware Update", "Can't receive ISP bootdata", "sensor"},
                        Case{"UVC Version", "UVC Firmware Update", "UVC firmware update failed", "usb"}}) {
    SCOPED_TRACE(c.row.toStdString());
    FirmwareRowView* row = readyRow(c.row);
    ASSERT_NE(row, nullptr);
    // The fixture keeps collecting events across updates. Without this, the checks of the second
    // case would also go through the events of the first.
    shownEvents.clear();
    const json before = sim.cameraState(kUsbCamera)["firmware"][c.version];
    FirmwareUpdateDialog* dialog = runUpdateFrom(row, c.listTitle);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->headerLabel()->text() == "Error"; }, 60000))
        << dialog->headerLabel()->text().toStdString() << " / " << dialog->subheaderLabel()->text().toStdString();
    EXPECT_EQ(dialog->subheaderLabel()->text(), "Update Failed");
    EXPECT_EQ(ProviderContainer::root().read(firmwareUpdateProvider)->state().errorMessage, c.sdkText);
    // Goes through the whole history and not just the final labels, so a success message that
    // flashed up before the error would be caught.
    for (const ShownEvent& event : shownEvents) {
      EXPECT_NE(event.header, "Congrats!");
      EXPECT_FALSE(event.subheader.contains("Successfully")) << event.subheader.toStdString();
    }
    EXPECT_EQ(sim.cameraState(kUsbCamera)["firmware"][c.version], before);
    // "Cancel" closes the dialog.
    ASSERT_EQ(dialog->buttons().size(), 2u);
    QWidget* cancel = dialog->buttons().back();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(kvtest::waitUntil([&] { return shown<FirmwareUpdateDialog>() == nullptr; }, 10000));
    // The release list can still be open behind the closed update dialog. It has to go before the
    // next case, or runUpdateFrom() could pick up this list in place of its own.
    if (auto* list = shown<FirmwareListDialog>()) list->close();
    ASSERT_TRUE(kvtest::waitUntil([&] { return shown<FirmwareListDialog>() == nullptr; }, 10000));
  }
}

}  // namespace
}  // namespace kv
