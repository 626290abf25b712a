/*
 * Runs the real settings panel in a shown window and checks how its switch, buttons and snack bar
 * messages answer to the camera's flag and to streaming. The fixture overrides the stream and
 * activation providers and gives the panel callbacks that log their names in one list and fail on
 * request. A successful flag change is put back into the selected camera, so the panel sees the
 * new flag as a camera change and the next action starts from it. Messages are taken strictly in
 * order, which lets a test also prove that no further one follows.
 */
#include "features/profile_management/presentation/widgets/osp_profile_settings_content.h"

#include <gtest/gtest.h>

#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/profile_management/domain/usecases/activate_osp_profile_use_case.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/widgets/profile_widget_fixture.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/animated_switch.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::click;
using kvtest::run;
using kvtest::waitUntil;
using F = KyOspProfileFlag;

// The stream flags are keyed by device path, so select() and stream() must both use this one for
// the flag to concern the selected camera.
constexpr const char* kPath = "/dev/video0";

// Streaming flags the test sets.
class StreamFlagsStub : public CameraStreamNotifier {
 public:
  using CameraStreamNotifier::CameraStreamNotifier;
  // Starts from a copy of the present map, so flags of other paths survive, and replaces the whole
  // state at once.
  void set(const std::string& path, bool streaming) {
    StreamingFlags flags = state();
    flags[path] = streaming;
    forceState(std::move(flags));
  }
};

// The real activation for a camera whose profile was never saved, else a success.
class FakeActivation : public ActivateOspProfileUseCase {
 public:
  // The base class gets null for both dependencies; call() goes to it only when the flag is not
  // enabledAndSave, the case in which the tests expect a refusal.
  FakeActivation() : ActivateOspProfileUseCase(nullptr, nullptr) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera) override {
    if (camera.ospProfileFlag() != F::enabledAndSave) co_return co_await ActivateOspProfileUseCase::call(camera);
    // The changed control mode marks the result: a test that finds uvc in the published camera
    // knows it got the use case's answer and not the camera that was selected.
    co_return success(camera.copyWith({.controlMode = ControlMode::uvc}));
  }
};

// Shared setup. Member order matters: the stub takes the container of root, and the recorder,
// declared after the window it watches, is destroyed before it.
class OspProfileSettingsContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = root.container();
    // The override must be in place before the provider is first read, because stream() casts
    // whatever it gets to StreamFlagsStub.
    c.overrideProvider(cameraStreamProvider, [this](Ref& ref) -> std::shared_ptr<CameraStreamNotifier> {
      return std::make_shared<StreamFlagsStub>(ref.read(cameraFpsProvider), &manager);
    });
    c.overrideProvider(activateOspProfileUseCaseProvider, [](Ref&) -> std::shared_ptr<ActivateOspProfileUseCase> {
      return std::make_shared<FakeActivation>();
    });
    window.resize(800, 200);
    window.show();
    recorder = std::make_unique<kvtest::SnackbarRecorder>(&window);
  }

  // Builds the panel with callbacks that read the fixture's fields at call time, so a test can
  // change flagFailure or resetFailure between clicks on the same panel. The window is the parent
  // and deletes the panel.
  OSPProfileSettingsContent* makePanel() {
    OSPProfileSettingsContent::Environment env;
    env.setFlag = [this](ProviderContainer&, F flag) -> QCoro::Task<Result<CameraEntity>> {
      // Logged before the failure check, so a refused attempt shows up in steps as well.
      steps.push_back("flag " + toString(flag));
      if (flagFailure) co_return failure<CameraEntity>(CameraFailure(*flagFailure));
      // Needs a selected camera, since the optional is dereferenced. Selecting the changed copy is
      // what makes the switch and buttons follow; after a refusal the old flag stays.
      const CameraEntity changed = stub.camera()->copyWith({.ospProfileFlag = flag});
      stub.select(changed);
      co_return success(changed);
    };
    env.publishCamera = [this](ProviderContainer&, const CameraEntity& camera) { published.push_back(camera); };
    env.refreshAfterActivation = [this](ProviderContainer&,
                                        const CameraEntity&) -> QCoro::Task<OspProfileOperations::RefreshCounts> {
      steps.push_back("refresh");
      // The success message the tests expect contains neither count, so the two values have no
      // influence on the result.
      co_return OspProfileOperations::RefreshCounts{12, 26};
    };
    env.resetToDefaults = [this](ProviderContainer&, const CameraEntity&) -> QCoro::Task<std::optional<std::string>> {
      steps.push_back("reset");
      // No value means the reset worked; a text is the reason it failed.
      co_return resetFailure;
    };
    auto* panel = new OSPProfileSettingsContent(std::move(env), &window);
    panel->setGeometry(0, 0, 600, 60);
    panel->show();
    return panel;
  }
  // Builds the camera afresh each time, so nothing a previous step changed in the selected one
  // carries over.
  void select(F flag) { stub.select(kvtest::selectedCamera(kPath).copyWith({.ospProfileFlag = flag})); }
  void stream(bool on) {
    // The cast is unchecked and holds only because SetUp() overrides the provider with
    // StreamFlagsStub.
    std::static_pointer_cast<StreamFlagsStub>(root.container().read(cameraStreamProvider))->set(kPath, on);
  }
  std::vector<ThemedTextButton*> buttons(OSPProfileSettingsContent* panel) {
    return {panel->activateButton(), panel->saveButton(), panel->clearButton()};
  }
  // Waits for the next snack bar message and gives it.
  kvtest::SnackbarRecorder::Message next() { return kvtest::takeNextMessage(*recorder, seen); }
  // No message beyond those already taken.
  bool nothingMore() {
    // Lets the event loop run first, so that a late second message would be counted; without this
    // the check could pass too early.
    kvtest::pump(30);
    return recorder->messages().size() == seen;
  }

  kvtest::RootScope root;
  kvtest::SelectedCameraStub stub{root.container()};
  CameraStreamManager manager;
  QWidget window;
  std::unique_ptr<kvtest::SnackbarRecorder> recorder;
  std::vector<std::string> steps;
  std::optional<std::string> flagFailure;
  std::optional<std::string> resetFailure;
  std::vector<CameraEntity> published;
  // Number of messages already taken. nothingMore() compares it with the recorder's total, so a
  // message read past next() would upset the count.
  size_t seen = 0;
};

TEST_F(OspProfileSettingsContentTest, SwitchAndButtonsFollowTheFlagAndTheStream) {
  select(F::disabled);
  stream(true);
  auto* panel = makePanel();
  EXPECT_FALSE(panel->flagSwitch()->value());
  EXPECT_TRUE(panel->flagSwitch()->isInteractive());
  // The flag is off while the stream runs: the buttons are disabled but give no hint, because
  // streaming would not enable them.
  for (auto* button : buttons(panel)) {
    EXPECT_FALSE(button->isButtonEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());
  }

  // On: the flag becomes enabled; off the stream the buttons point to streaming.
  stream(false);
  click(panel->flagSwitch());
  ASSERT_TRUE(waitUntil([&] { return panel->flagSwitch()->value(); }));
  EXPECT_EQ(steps, std::vector<std::string>{"flag KyOspProfileFlag.enabled"});
  for (auto* button : buttons(panel)) {
    EXPECT_FALSE(button->isButtonEnabled());
    EXPECT_EQ(button->toolTip(), "Please start streaming to set OSP profile");
  }
  // With the flag already on, the stream alone decides. The buttons are checked without waiting,
  // so they must follow the notifier at once.
  stream(true);
  for (auto* button : buttons(panel)) {
    EXPECT_TRUE(button->isButtonEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());
  }
  click(panel->flagSwitch());
  ASSERT_TRUE(waitUntil([&] { return !panel->flagSwitch()->value(); }));
  EXPECT_EQ(steps.back(), "flag KyOspProfileFlag.disabled");
  EXPECT_FALSE(panel->activateButton()->isButtonEnabled());

  // Without a camera the switch takes no input and the actions only explain.
  stub.select(std::nullopt);
  steps.clear();
  EXPECT_FALSE(panel->flagSwitch()->isInteractive());
  click(panel->flagSwitch());
  // Goes past the switch, which ignores the click above, and so tests the panel's own guard
  // against a missing camera.
  panel->switchChanged(true);
  // Gives a wrongly started flag change time to reach steps before the list is expected to be
  // empty.
  kvtest::pump(10);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(panel->flagSwitch()->value());
  for (auto* button : buttons(panel)) EXPECT_TRUE(button->toolTip().isEmpty());
  // The three actions are called directly, not through their buttons, so that each has to notice
  // the missing camera itself and explain it in its own words.
  run(panel->saveProfile());
  EXPECT_EQ(next().text, "Camera must be initialized before saving OSP profile");
  run(panel->clearProfile());
  EXPECT_EQ(next().text, "Camera must be initialized before clearing OSP profile");
  run(panel->activateProfile());
  EXPECT_EQ(next().text, "Camera must be initialized before activating OSP profile");
  EXPECT_TRUE(steps.empty());
}

TEST_F(OspProfileSettingsContentTest, ActivateNeedsASavedProfileThenAppliesAndRefreshes) {
  select(F::enabled);
  stream(true);
  auto* panel = makePanel();
  // With the flag merely enabled, the fake passes the call to the real use case, and the panel
  // puts its own prefix before the reason that comes back.
  click(panel->activateButton());
  auto message = next();
  EXPECT_EQ(message.text,
            "Failed to activate OSP profile: OSP profile flag must be EnabledAndSave to activate OSP profile, please "
            "save the profile first.");
  EXPECT_TRUE(message.isError);
  EXPECT_TRUE(published.empty());

  select(F::enabledAndSave);
  click(panel->activateButton());
  message = next();
  EXPECT_EQ(message.text, "OSP profile activated successfully");
  EXPECT_FALSE(message.isError);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].controlMode(), ControlMode::uvc);
  // The list was not cleared after the refused attempt, so a single entry also proves that the
  // failure triggered no refresh.
  EXPECT_EQ(steps, std::vector<std::string>{"refresh"});
}

TEST_F(OspProfileSettingsContentTest, SaveIsGreenOnlyOnceTheCameraKeepsItsSettings) {
  struct Case {
    const char* what;
    F flag;
    std::optional<std::string> failure;
    QString expected;
  };
  // The third case keeps success from being judged by the camera's flag: it is enabledAndSave
  // before and after the refusal, yet the message must be red.
  const std::vector<Case> cases{
      {"saved", F::enabled, std::nullopt, "OSP profile saved successfully"},
      {"refused", F::enabled, "Failed to set OSP profile flag (code: -1)",
       "Unexpected error during OSP profile save: Failed to set OSP profile flag (code: -1)"},
      {"refused while already saved", F::enabledAndSave, "Failed to set OSP profile flag (code: -1)",
       "Unexpected error during OSP profile save: Failed to set OSP profile flag (code: -1)"},
  };
  stream(true);
  auto* panel = makePanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed in each round, since a successful save leaves the camera at enabledAndSave.
    select(c.flag);
    steps.clear();
    flagFailure = c.failure;
    click(panel->saveButton());
    const auto message = next();
    EXPECT_EQ(message.text, c.expected);
    EXPECT_EQ(message.isError, c.failure.has_value());
    EXPECT_EQ(steps, std::vector<std::string>{"flag KyOspProfileFlag.enabledAndSave"});
    // Rules out a green message following the red one, or any message shown twice.
    EXPECT_TRUE(nothingMore());
  }
}

// Clearing resets the ISP properties first and then sets the flag. The second step runs even if
// the first failed, and the flag ends as enabledAndSave, not disabled.
TEST_F(OspProfileSettingsContentTest, ClearRunsEveryStepAndIsGreenOnlyWhenAllSucceeded) {
  struct Case {
    const char* what;
    std::optional<std::string> resetFailure;
    std::optional<std::string> flagFailure;
    QString expected;
  };
  // When both steps fail, the reset's reason is shown and the flag's is dropped: the last case
  // expects the "ISP properties" text and not "flag refused".
  const std::vector<Case> cases{
      {"all done", std::nullopt, std::nullopt, "OSP profile cleared successfully"},
      {"no handle for the ISP reset", "Failed to get camera handle for ISP reset", std::nullopt,
       "Unexpected error during OSP profile clear: Failed to get camera handle for ISP reset"},
      {"flag refused", std::nullopt, "Failed to set OSP profile flag (code: -1)",
       "Unexpected error during OSP profile clear: Failed to set OSP profile flag (code: -1)"},
      {"both failed: the first", "Failed to reset ISP properties to default: refused", "flag refused",
       "Unexpected error during OSP profile clear: Failed to reset ISP properties to default: refused"},
  };
  stream(true);
  auto* panel = makePanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select(F::enabled);
    steps.clear();
    resetFailure = c.resetFailure;
    flagFailure = c.flagFailure;
    click(panel->clearButton());
    const auto message = next();
    EXPECT_EQ(message.text, c.expected);
    EXPECT_EQ(message.isError, c.resetFailure || c.flagFailure);
    // The same two steps in every case, failed or not. The extra parentheses keep the comma inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(steps, (std::vector<std::string>{"reset", "flag KyOspProfileFlag.enabledAndSave"}));
    EXPECT_TRUE(nothingMore());
  }
}

}  // namespace
}  // namespace kv
