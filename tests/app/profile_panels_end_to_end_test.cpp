// The two profile panels in the whole application: the real start-up and views over the simulated
// cameras, HOME in a temporary folder. One run per process.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/utils/platform_paths.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/profile_management/presentation/utils/osp_profile_rules.h"
#include "features/profile_management/presentation/widgets/osp_profile_settings_content.h"
#include "features/profile_management/presentation/widgets/profile_settings_content.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/sim_control.h"

namespace kv {
namespace {

// The same path chooses the camera in the application and looks up its state in SimControl, so
// both sides speak of one device.
constexpr const char* kProfileUsbCamera = "/dev/video0";

// Each test clicks a panel's real buttons, then compares the message the window shows with the
// state the simulated camera ended up in. `snacks` is null until startWithUsbCamera() has run, and
// press() dereferences it unchecked.
class ProfilePanelsEndToEndTest : public kvtest::AppTestFixture {
 protected:
  void TearDown() override {
    // Faults are set on the shared SimControl instance, not on the fixture, so they are lifted
    // before the base tear-down runs.
    kvtest::SimControl::instance().clearFaults();
    // Left to the fixture's destructor, these subscriptions to the root container would be
    // released only after the base tear-down.
    watching.clear();
    AppTestFixture::TearDown();
  }

  // Starts the application and makes the maker's USB camera the main camera.
  void startWithUsbCamera() {
    start();
    // A fatal assertion inside start() returns from start() alone; without this check the steps
    // below would go on with an application that did not come up.
    if (HasFatalFailure()) return;
    snacks = std::make_unique<kvtest::SnackbarRecorder>(window);
    chooseReadyCamera(kProfileUsbCamera);
  }
  static json simCamera() { return kvtest::SimControl::instance().cameraState(kProfileUsbCamera); }

  // Clicks `button` once it can be pressed and gives the next message shown.
  kvtest::SnackbarRecorder::Message press(ThemedTextButton* button) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(kvtest::waitUntil([&] { return button->isButtonEnabled(); }, 10000)) << button->text().toStdString();
    // Counted before the click, so the answer is the first message after it: with two messages
    // already there, `wanted` is 3 and index 2 is returned. A message still on its way from an
    // earlier action would be taken for the answer, so callers wait for such messages first.
    const size_t wanted = snacks->messages().size() + 1;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(kvtest::waitUntil([&] { return snacks->messages().size() >= wanted; }, 15000));
    return snacks->messages().size() >= wanted ? snacks->messages()[wanted - 1]
                                               : kvtest::SnackbarRecorder::Message{"<none>", false};
  }
  // The main camera's holder of `type`, watched for the rest of the test, once loaded.
  std::shared_ptr<BasePropertyNotifier> holderOf(IspPropertyType type) {
    const PropertyKey key = ispKey(*mainCamera(), type);
    watching.push_back(ProviderContainer::root().listen(propertyProvider(key), [] {}));
    auto holder = ProviderContainer::root().read(propertyProvider(key));
    // Both are awaited because the tests dereference `property` and `range` without checking them.
    EXPECT_TRUE(kvtest::waitUntil([&] { return holder->state().property && holder->state().range; }, 10000));
    return holder;
  }
  // Gives a null value when the file cannot be opened and a discarded one when it does not parse,
  // without throwing. contains() is false for both, so the caller's check on the camera's name
  // covers these cases too.
  static json storedSettings() {
    QFile file(PlatformPaths::getProfilesFilePath());
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return json::parse(file.readAll().toStdString(), nullptr, false);
  }

  std::unique_ptr<kvtest::SnackbarRecorder> snacks;
  std::vector<ProviderSubscription> watching;
};

TEST_F(ProfilePanelsEndToEndTest, AProfileSavesAndRestoresTheCamerasSettings) {
  startWithUsbCamera();
  auto* panel = shown<ProfileSettingsContent>();
  ASSERT_NE(panel, nullptr);
  const std::string name = mainCamera()->deviceName();

  auto message = press(panel->addButton());
  EXPECT_EQ(message.text.toStdString(), "Added \"Profile_1\" for " + name + " (Total: 1 profiles)");
  EXPECT_FALSE(message.isError);

  // Read from the simulated camera rather than from the panel, so the later comparisons rest on
  // what the device really held.
  const int saved = simCamera()["isp"]["brightness"]["value"].get<int>();
  message = press(panel->saveButton());
  EXPECT_EQ(message.text.toStdString(), "Profile \"Profile_1\" saved successfully for " + name);
  EXPECT_FALSE(message.isError);
  const json stored = storedSettings();
  // Fatal, because operator[] on a const json must not be given a missing key, and the next line
  // indexes by this name.
  ASSERT_TRUE(stored.contains(name)) << stored.dump(2);
  const json& settings = stored[name]["profiles"][0];
  EXPECT_EQ(settings["ProductName"], name);
  EXPECT_EQ(settings["ISPProfiles"]["Brightness"], saved) << settings.dump(2);
  EXPECT_EQ(settings["UVCProfiles"]["Brightness"], simCamera()["uvc"]["brightness"]["value"]);

  // Another brightness through its holder, then the profile brings the saved one back.
  auto brightness = holderOf(IspPropertyType::brightness);
  // One step away from the saved value without leaving the range: at the minimum it goes up,
  // otherwise down. With a minimum of 0, a saved 0 becomes 1 and a saved 50 becomes 49.
  const int changed = saved == brightness->state().range->min ? saved + 1 : saved - 1;
  kvtest::run(brightness->updateValue(changed));
  // Proves that the camera really left the saved value; otherwise the check after Activate would
  // pass with nothing restored.
  ASSERT_EQ(simCamera()["isp"]["brightness"]["value"], changed);
  message = press(panel->activateButton());
  EXPECT_EQ(message.text.toStdString(), "Profile \"Profile_1\" applied successfully");
  EXPECT_FALSE(message.isError);
  EXPECT_EQ(simCamera()["isp"]["brightness"]["value"], saved);
  // The camera must hold the value as soon as the message is there, while the holder gets time to
  // follow.
  EXPECT_TRUE(kvtest::waitUntil([&] { return brightness->state().property->value() == saved; }, 10000));
}

TEST_F(ProfilePanelsEndToEndTest, AnAddOnAFullDiskShowsTheFailureAndKeepsTheStoredProfiles) {
  startWithUsbCamera();
  auto* panel = shown<ProfileSettingsContent>();
  ASSERT_NE(panel, nullptr);
  const std::string name = mainCamera()->deviceName();
  ASSERT_FALSE(press(panel->addButton()).isError);
  ASSERT_FALSE(press(panel->addButton()).isError);
  const QString storePath = PlatformPaths::getProfilesFilePath();
  const QByteArray stored = kvtest::readFileBytes(storePath);
  // Two empty reads would compare equal below and prove nothing about the stored profiles.
  ASSERT_FALSE(stored.isEmpty());

  const size_t before = snacks->messages().size();
  kvtest::SnackbarRecorder::Message message;
  {
    // The disk is full only up to the closing brace, so the last Add of the test has room again.
    kvtest::ScopedFullDisk fullDisk;
    ASSERT_TRUE(fullDisk.active());
    message = press(panel->addButton());
    // Runs the event loop a little longer while the disk is still full, so that a late success
    // message would be recorded for the loop below.
    kvtest::pump(100);
  }
  EXPECT_TRUE(message.isError);
  EXPECT_EQ(message.text.toStdString(), "Profile operation failed: ProfileFailure");
  // press() returns only the first message, so every message since `before` is looked at for a
  // success shown next to the failure.
  for (size_t i = before; i < snacks->messages().size(); ++i) {
    EXPECT_FALSE(snacks->messages()[i].text.startsWith("Added")) << snacks->messages()[i].text.toStdString();
  }
  EXPECT_EQ(kvtest::readFileBytes(storePath), stored) << "the stored profiles are kept";

  // With room again, the next Add adds the third profile to the two kept.
  message = press(panel->addButton());
  // The failed Add used up neither a name nor a place in the count: two kept profiles and this one
  // make Profile_3 and a total of 3.
  EXPECT_EQ(message.text.toStdString(), "Added \"Profile_3\" for " + name + " (Total: 3 profiles)");
  EXPECT_FALSE(message.isError);
}

TEST_F(ProfilePanelsEndToEndTest, TheOnSensorProfileIsSavedClearedAndActivatedOnTheCamera) {
  auto& sim = kvtest::SimControl::instance();
  startWithUsbCamera();
  auto* panel = shown<OSPProfileSettingsContent>();
  ASSERT_NE(panel, nullptr);
  // With the switch already on, the disabled button checked next is down to the missing stream, as
  // its tooltip says.
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel->controls().switchOn; }, 10000));
  EXPECT_FALSE(panel->saveButton()->isButtonEnabled());
  EXPECT_EQ(panel->saveButton()->toolTip(), osp_panel::kStreamingHint);

  // Streaming through the play button enables the buttons.
  auto* preview = shown<CameraPreviewSection>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
  QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return panel->saveButton()->isButtonEnabled(); }, 15000));
  EXPECT_TRUE(panel->saveButton()->toolTip().isEmpty());
  // This message has to be out of the way before the first press(), which would otherwise take it
  // for the answer to Save.
  ASSERT_TRUE(snacks->waitFor("Streaming started"));

  // Save: green once the camera keeps its settings; a refused flag change only red.
  auto message = press(panel->saveButton());
  EXPECT_EQ(message.text, "OSP profile saved successfully");
  EXPECT_FALSE(message.isError);
  EXPECT_EQ(simCamera()["ospFlag"], 2);
  EXPECT_EQ(mainCamera()->ospProfileFlag(), KyOspProfileFlag::enabledAndSave);
  sim.failOperation("setOSPProfileFlag", -1);
  message = press(panel->saveButton());
  EXPECT_TRUE(message.isError);
  EXPECT_TRUE(message.text.startsWith("Unexpected error during OSP profile save: ")) << message.text.toStdString();
  // press() has already returned with the error; this gives a success message that follows it time
  // to arrive and become the last one.
  kvtest::pump(100);
  EXPECT_EQ(snacks->messages().back().text, message.text) << "no green after the red";
  // Clear sets the same flag through setOSPProfileFlag, so the fault must be gone before it is
  // pressed.
  sim.clearFaults();

  // Clear: the nine UVC defaults in order, the ISP default, then the flag.
  auto brightness = holderOf(IspPropertyType::brightness);
  kvtest::run(brightness->updateValue(brightness->state().range->defaultValue + 3));
  // Emptied after the brightness change above, so that the log holds no call from before Clear.
  sim.clearCallLog();
  message = press(panel->clearButton());
  EXPECT_EQ(message.text, "OSP profile cleared successfully");
  EXPECT_FALSE(message.isError);
  std::vector<std::string> steps;
  std::vector<int> uvcIds;
  // Repeated calls of one method in a row fold into a single step, so the UVC resets count as one
  // entry. A UVC call after the ISP default would add a further entry and fail the comparison,
  // while `uvcIds` keeps each property id in call order.
  for (const auto& call : sim.callLog()) {
    const std::string method = call["method"].get<std::string>();
    if (method == "setUVCImageProcessing") uvcIds.push_back(call["args"].at(1).get<int>());
    if (method == "setUVCImageProcessing" || method == "setISPImageProcessingDefault" ||
        method == "setOSPProfileFlag") {
      if (steps.empty() || steps.back() != method) steps.push_back(method);
    }
  }
  // Built from the panel's own list, so this checks that the camera receives the resets in that
  // order, not that the list itself is right.
  std::vector<int> expected;
  for (UvcPropertyType type : osp_panel::uvcResetOrder()) expected.push_back(value(type));
  EXPECT_EQ(uvcIds, expected);
  EXPECT_EQ(steps,
            (std::vector<std::string>{"setUVCImageProcessing", "setISPImageProcessingDefault", "setOSPProfileFlag"}));
  // Taken right after Clear, this snapshot is the reference for Activate further down.
  const json defaults = simCamera();
  EXPECT_EQ(defaults["isp"]["brightness"]["value"], brightness->state().range->defaultValue);

  // Activate after Clear: the camera stays at its defaults, also after a change in between.
  kvtest::run(brightness->updateValue(brightness->state().range->defaultValue + 5));
  message = press(panel->activateButton());
  EXPECT_EQ(message.text, "OSP profile activated successfully");
  EXPECT_FALSE(message.isError);
  const json after = simCamera();
  // The whole groups are compared, so a setting other than brightness that Activate left changed
  // would show up as well.
  EXPECT_EQ(after["uvc"], defaults["uvc"]);
  EXPECT_EQ(after["isp"], defaults["isp"]);
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return brightness->state().property->value() == brightness->state().range->defaultValue; }, 10000));
}

}  // namespace
}  // namespace kv
