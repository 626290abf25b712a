/*
 * Runs the start-up flow that decides whether to offer a camera selection: it reads the stored
 * preference, starts discovery, opens either the selection dialog or the no-camera dialog, and
 * ends when that dialog closes. The first fixture swaps in a fake camera source, a recorded wait
 * and a chosen preference store, then follows the flow through its log, the open dialogs and a
 * done flag. The second runs the same flow over the registered camera management with scripted SDK
 * replies. Preferences and SDK replies must be set before the flow starts, since it reads them on
 * its way.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <stdexcept>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "fake_camera_selection_source.h"
#include "features/camera_management/camera_sdk_fake.h"
#include "features/camera_management/data/camera_management_registrations.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog_service.h"
#include "features/camera_management/presentation/widgets/no_camera_dialog.h"
#include "features/capture_tools/presentation/providers/camera_selection_dialog_provider.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

class CameraSelectionDialogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
    CameraSelectionSource::setDefault(fake_.source());
    // Records the requested delay and returns at once, so tests can check how long the flow meant
    // to wait without spending that time.
    CameraSelectionDialogService::setWaitForTesting([this](int ms) -> QCoro::Task<> {
      waits_.push_back(ms);
      co_return;
    });
    window_.resize(1400, 900);
    window_.show();
  }
  // Both hooks are static and outlast the fixture. The wait lambda captures this, so leaving it
  // installed would let a later test call into a destroyed object.
  void TearDown() override {
    CameraSelectionSource::setDefault(nullptr);
    CameraSelectionDialogService::setWaitForTesting(nullptr);
  }

  // Takes an opener, not a store, so that a test can also make opening fail by throwing. It has to
  // be called before startFlow(), because the flow asks the provider for the preference.
  void usePreferences(PreferenceStoreOpener opener) {
    scope_.container().overrideProvider(cameraSelectionDialogProvider, [opener](Ref&) {
      return std::make_shared<CameraSelectionDialogNotifier>(opener);
    });
  }
  void useStore() {
    auto store = store_;
    usePreferences([store] { return store; });
  }

  // Starts the flow; returns a flag set when it ends.
  std::shared_ptr<bool> startFlow() {
    // The flag is shared with the coroutine, since a test may return while its dialog is still
    // open and the flow unfinished.
    auto done = std::make_shared<bool>(false);
    // The values go in as parameters, which are copied into the coroutine frame. The lambda is a
    // temporary that dies at the end of this statement, so captures would dangle after the first
    // suspension.
    spawn([](QWidget* window, ProviderContainer* container, std::shared_ptr<bool> finished) -> QCoro::Task<> {
      co_await CameraSelectionDialogService::showAtStartupIfNeeded(window, *container);
      *finished = true;
    }(&window_, &scope_.container(), done));
    return done;
  }

  // Filters by isOpen() because a closed dialog can remain a child of the window until it is
  // deleted.
  template <class D>
  std::vector<D*> open() {
    std::vector<D*> out;
    for (auto* dialog : window_.findChildren<D*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (dialog->isOpen()) out.push_back(dialog);
    }
    return out;
  }

  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  kvtest::RootScope scope_;
  kvtest::LogCapture log_;
  kvtest::FakeCameraSelectionSource fake_;
  std::vector<int> waits_;
  QWidget window_;
};

TEST_F(CameraSelectionDialogServiceTest, PreferenceOffMeansNoDiscoveryAndNoDialog) {
  // The write has to finish before the flow starts, as the flow reads this key first and must stop
  // there: no discovery, no wait and no dialog.
  ASSERT_TRUE(kvtest::run(store_->setBool("show_camera_selection_dialog", false)).isRight());
  useStore();
  auto done = startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return *done; }));
  EXPECT_EQ(fake_.discoverCalls, 0);
  EXPECT_TRUE(open<CameraSelectionDialog>().empty());
  EXPECT_TRUE(open<NoCameraDialog>().empty());
  EXPECT_TRUE(waits_.empty());
  EXPECT_EQ(log_.messages("CameraSelectionDialogService"),
            (std::vector<std::string>{"Checking if camera selection dialog should be shown",
                                      "Dialog disabled by user preference"}));
}

TEST_F(CameraSelectionDialogServiceTest, OneCameraOpensTheSelectionAndTheFlowEndsWhenItCloses) {
  useStore();
  fake_.setCameras(kvtest::cameraEntries(1));
  auto done = startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return open<CameraSelectionDialog>().size() == 1; }));
  // Sets a lower limit, not an exact count; the test needs discovery to have run, however often it
  // is repeated.
  EXPECT_GE(fake_.discoverCalls, 1);
  EXPECT_FALSE(*done);
  auto* dialog = open<CameraSelectionDialog>().front();
  // Clicking the first slot both selects index 0 and closes the dialog, and that close is what
  // lets the waiting flow finish.
  QTest::mouseClick(dialog->slot(0), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return *done; }));
  EXPECT_EQ(fake_.selections, std::vector<int>{0});
  EXPECT_EQ(
      log_.messages("CameraSelectionDialogService"),
      (std::vector<std::string>{"Checking if camera selection dialog should be shown",
                                "Showing camera selection dialog at startup", "Starting camera discovery for dialog",
                                "Found 1 cameras, showing selection dialog", "Camera selection dialog closed"}));
}

TEST_F(CameraSelectionDialogServiceTest, NoCameraDialogGivesWayToTheSelectionWhenACameraAppears) {
  useStore();
  auto done = startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return open<NoCameraDialog>().size() == 1; }));
  EXPECT_TRUE(log_.contains("No cameras found, showing no camera dialog"));
  // The camera arrives while the no-camera dialog is open. That dialog must close by itself and
  // the selection dialog take its place, with no second run of the flow.
  fake_.setCameras(kvtest::cameraEntries(1));
  ASSERT_TRUE(kvtest::waitUntil([&] { return open<CameraSelectionDialog>().size() == 1; }));
  EXPECT_TRUE(open<NoCameraDialog>().empty());
  // The flow waited only for the dialog it opened.
  ASSERT_TRUE(kvtest::waitUntil([&] { return *done; }));
  EXPECT_TRUE(log_.contains("No camera dialog closed"));
  EXPECT_EQ(open<CameraSelectionDialog>().size(), 1u);
}

TEST_F(CameraSelectionDialogServiceTest, DiscoveryErrorOpensTheNoCameraDialog) {
  useStore();
  // A failed discovery leads to the same dialog as an empty list; the log line tells the two
  // apart.
  fake_.setDiscovery(CameraDiscoveryState::error("CameraFailure"));
  startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return open<NoCameraDialog>().size() == 1; }));
  EXPECT_TRUE(open<CameraSelectionDialog>().empty());
  EXPECT_TRUE(log_.contains("Camera discovery failed: CameraFailure"));
}

TEST_F(CameraSelectionDialogServiceTest, UnreadPreferenceIsWaitedForOnceAndCountsAsOn) {
  // The opener throws, so the preference can't be read at all. The flow then waits and carries on
  // as if the dialog were enabled.
  usePreferences([]() -> std::shared_ptr<PreferenceStore> { throw std::runtime_error("no store"); });
  fake_.setCameras(kvtest::cameraEntries(2));
  startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return open<CameraSelectionDialog>().size() == 1; }));
  // One entry of 500 means a single wait: the flow doesn't keep polling for a preference that may
  // not come.
  EXPECT_EQ(waits_, std::vector<int>{500});
  EXPECT_TRUE(log_.contains("Dialog provider not initialized, waiting..."));
}

TEST_F(CameraSelectionDialogServiceTest, HiddenViewStopsTheFlowAndSwitchesStoreThePreference) {
  useStore();
  // A hidden window ends the flow before discovery, even though the preference allows the dialog.
  window_.hide();
  auto done = startFlow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return *done; }));
  EXPECT_EQ(fake_.discoverCalls, 0);

  // The switches need no running flow; each one must have reached the store by the time its task
  // completes.
  kvtest::run(CameraSelectionDialogService::disableDialog(scope_.container()));
  EXPECT_EQ(store_->getBool("show_camera_selection_dialog"), false);
  kvtest::run(CameraSelectionDialogService::enableDialog(scope_.container()));
  EXPECT_EQ(store_->getBool("show_camera_selection_dialog"), true);
  EXPECT_TRUE(log_.contains("Disabling camera selection dialog"));
  EXPECT_TRUE(log_.contains("Enabling camera selection dialog"));
}

// The same flow over the real discovery state and a camera SDK on the channel.
class CameraSelectionFlowOverTheSdkTest : public kvtest::CameraSdkTest {
 protected:
  void SetUp() override {
    kvtest::CameraSdkTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    auto store = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
    scope_.container().overrideProvider(cameraSelectionDialogProvider, [store](Ref&) {
      return std::make_shared<CameraSelectionDialogNotifier>([store] { return store; });
    });
    // The locator is global, so earlier registrations are dropped before the real ones are added.
    sl.reset();
    registerCameraManagement(sl);
    window_.resize(1400, 900);
    window_.show();
  }
  // Undoes SetUp in reverse: the registered services go before the base fixture takes down what
  // they were set up on.
  void TearDown() override {
    sl.reset();
    kvtest::CameraSdkTest::TearDown();
  }
  template <class D>
  size_t openCount() {
    size_t n = 0;
    for (auto* dialog : window_.findChildren<D*>(QString(), Qt::FindDirectChildrenOnly)) n += dialog->isOpen() ? 1 : 0;
    return n;
  }

  QTemporaryDir dir_;
  kvtest::RootScope scope_;
  QWidget window_;
};

TEST_F(CameraSelectionFlowOverTheSdkTest, CameraThatAppearsReplacesTheNoCameraDialog) {
  // The empty reply must be in place before the flow starts, because its first discovery has to
  // find no camera.
  sdk->on("discoverCameraDevices", kvtest::FakeChannelHandler::value(json::array()));
  spawn(CameraSelectionDialogService::showAtStartupIfNeeded(&window_, scope_.container()));
  ASSERT_TRUE(kvtest::waitUntil([&] { return openCount<NoCameraDialog>() == 1; }));
  // Gives a wrongly opened selection dialog 50 ms to appear; checking at once could pass too
  // early.
  kvtest::pump(50);
  EXPECT_EQ(openCount<CameraSelectionDialog>(), 0u);
  sdk->on("discoverCameraDevices", kvtest::FakeChannelHandler::value(json::array({"Cam (/dev/video0)"})));
  // Runs discovery through the shared provider, not through a dialog, so the replacement has to
  // come from watching the discovery state.
  kvtest::run(scope_.container().read(cameraDiscoveryProvider)->discoverCameras());
  ASSERT_TRUE(kvtest::waitUntil([&] { return openCount<CameraSelectionDialog>() == 1; }));
  EXPECT_EQ(openCount<NoCameraDialog>(), 0u);
  // Children are listed in the order they were added, so the last one is the newest selection
  // dialog.
  auto* dialog = window_.findChildren<CameraSelectionDialog*>(QString(), Qt::FindDirectChildrenOnly).back();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }));
  // The slot is identified by the path inside the parentheses: the entry "Cam (/dev/video0)" gives
  // /dev/video0.
  EXPECT_EQ(dialog->slot(0)->cameraId(), "/dev/video0");
}

}  // namespace
}  // namespace kv
