// The add and edit camera dialog in the whole application, driven by clicks, over the simulated
// cameras and a grid holder filled through its own operations. One run per process.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "core/platform/service_locator.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/providers/camera_conflict_provider.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/providers/dialog_camera_provider.h"
#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"
#include "features/camera_management/presentation/widgets/add_camera_dialog_controller.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/profile_management/domain/repositories/profile_repository.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "features/profile_management/presentation/widgets/profile_dropdown_section.h"
#include "features/profile_management/profile_test_support.h"
#include "features/simulation/presentation/providers/simulation_camera_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/dialogs/camera_dropdown_section.h"
#include "presentation/widgets/dialogs/config_type_section.h"
#include "presentation/widgets/dialogs/dialog_actions_section.h"
#include "presentation/widgets/dialogs/dialog_parts.h"
#include "presentation/widgets/dialogs/dialog_test_support.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/log_capture.h"
#include "support/sim_control.h"

namespace kv {
namespace {

constexpr const char* kMain = "/dev/video0";
constexpr const char* kMipi = "/dev/video2";   // "Kovira KV-0234-C2-M"
constexpr const char* kPlain = "/dev/video4";  // "HD USB Camera"
constexpr int kDialogWaitMs = 15000;

class AddCameraDialogTest : public kvtest::AppTestFixture {
 protected:
  void TearDown() override {
    kvtest::SimControl::instance().clearFaults();
    AppTestFixture::TearDown();
  }
  void startApp() {
    start(QSize(1600, 1000));
    if (HasFatalFailure()) return;
    chooseCamera(kMain);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kvtest::waitUntil(
        [] {
          auto camera = root().read(selectedCameraProvider)->camera();
          return camera && camera->isInitialized() && camera->isOpen();
        },
        kDialogWaitMs));
  }
  static ProviderContainer& root() { return ProviderContainer::root(); }
  static SimulationNotifierRefactored& grid() { return *root().read(simulationProviderRefactored); }
  static bool flagged(int slot) { return root().read(simulationSlotStreamingProviderRefactored(slot)); }
  static bool streams(const std::string& path) { return root().read(cameraStreamProvider)->isStreaming(path); }
  static std::optional<std::string> slotPath(int slot) {
    auto s = grid().state().getSlot(slot);
    if (!s || !s->hasCamera()) return std::nullopt;
    return s->camera->devicePath();
  }
  static std::optional<CameraAssignmentResult> assignment(int slot) {
    const auto& all = root().read(simulationCameraProvider)->state().assignments;
    auto it = all.find(slot);
    if (it == all.end()) return std::nullopt;
    return it->second;
  }
  static QString entryOf(const std::string& path) {
    for (const auto& entry : root().read(cameraDropdownItemsRobustProvider)) {
      if (entry.find("(" + path + ")") != std::string::npos) return QString::fromStdString(entry);
    }
    return {};
  }
  static const AddCameraDialogState& dialogState() { return root().read(addCameraDialogNotifierProvider)->state(); }

  AddCameraDialogClean* openDialog(int slot, std::optional<int> editCameraIndex = std::nullopt,
                                   std::optional<CameraConfigType> type = std::nullopt,
                                   std::optional<int> profileIndex = std::nullopt) {
    auto* dialog = AddCameraDialogClean::showDialog(window, slot, editCameraIndex, type, profileIndex);
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog->isInitialized(); }, kDialogWaitMs));
    waitIdle();
    return dialog;
  }
  // The dialog's camera is opened and its profiles are loaded.
  static void waitIdle() {
    EXPECT_TRUE(kvtest::waitUntil(
        [] { return !dialogState().isLoading() && !root().read(isDialogProfileLoadingProvider); }, kDialogWaitMs));
  }
  static void pickCamera(AddCameraDialogClean* dialog, const std::string& path) {
    ASSERT_TRUE(kvtest::choose(dialog->cameraSection()->dropdown(), entryOf(path))) << path;
    EXPECT_TRUE(kvtest::waitUntil([] { return root().read(isDialogCameraReadyProvider); }, kDialogWaitMs));
    waitIdle();
  }
  static void chooseType(AddCameraDialogClean* dialog, CameraConfigType type) {
    kvtest::click(dialog->configSection()->tile(type));
  }
  static ThemedTextButton* confirmButton(AddCameraDialogClean* dialog) {
    return dialog->actionsSection()->confirmButton();
  }
  // Confirms and waits until the dialog has gone.
  static void confirm(AddCameraDialogClean* dialog) {
    QPointer<AddCameraDialogClean> guard(dialog);
    ASSERT_TRUE(confirmButton(dialog)->isButtonEnabled());
    kvtest::click(confirmButton(dialog));
    ASSERT_TRUE(kvtest::waitUntil([&] { return guard.isNull(); }, kDialogWaitMs)) << errorText(guard);
  }
  static std::string errorText(AddCameraDialogClean* dialog) {
    if (!dialog || !dialog->errorSection()->errorMessage()) return "";
    return dialog->errorSection()->messageLabel()->text().toStdString();
  }
  void addToSlot(int slot, const std::string& path, CameraConfigType type = CameraConfigType::defaultConfig,
                 const QString& profile = QString()) {
    auto* dialog = openDialog(slot);
    pickCamera(dialog, path);
    if (type != CameraConfigType::defaultConfig) chooseType(dialog, type);
    if (!profile.isEmpty()) {
      ASSERT_TRUE(kvtest::choose(dialog->configSection()->profileSection()->dropdown(), profile));
    }
    confirm(dialog);
    ASSERT_EQ(slotPath(slot), path);
  }
  static void stream(int slot) {
    kvtest::run(grid().toggleStreaming(slot));
    ASSERT_TRUE(flagged(slot));
    ASSERT_TRUE(streams(*slotPath(slot)));
  }
  static bool streamingAgain(int slot) {
    return kvtest::waitUntil([&] { return flagged(slot) && streams(*slotPath(slot)); }, kDialogWaitMs);
  }
  // Two profiles that `deviceName` saved, and one taken from another camera model.
  static void storeProfiles(const std::string& deviceName) {
    auto repository = sl.get<ProfileRepository>();
    for (auto [name, product] : {std::pair<std::string, std::string>{"Day", deviceName},
                                 {"Night", deviceName},
                                 {"Borrowed", "Kovira KV-0821-C12-M"}}) {
      auto profile = kvtest::savedProfile(name);
      profile.settings->productName = product;
      ASSERT_TRUE(kvtest::run(repository->importProfile(deviceName, profile)).isRight());
    }
  }
  int count(const std::string& message) const {
    const auto& entries = log.entries();
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.message == message; }));
  }

  kvtest::LogCapture log;
};

TEST_F(AddCameraDialogTest, EveryCloseRequestCancelsAndRestartsWhatStreamed) {
  startApp();
  if (HasFatalFailure()) return;
  addToSlot(0, kMipi);
  if (HasFatalFailure()) return;
  stream(0);
  struct Case {
    const char* name;
    std::function<void(AddCameraDialogClean*)> close;
  } cases[] = {
      {"close icon", [](AddCameraDialogClean* d) { kvtest::click(d->closeButton()); }},
      {"escape", [](AddCameraDialogClean* d) { QTest::keyClick(d, Qt::Key_Escape); }},
      {"click outside", [](AddCameraDialogClean* d) { kvtest::clickOutside(d); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<AddCameraDialogClean> dialog = openDialog(3);
    EXPECT_EQ(dialog->titleLabel()->text(), "Available Cameras");
    EXPECT_FALSE(flagged(0) && streams(kMipi)) << "paused while the dialog is open";
    EXPECT_TRUE(grid().state().getSlot(0)->isStreaming) << "the flag stays";
    EXPECT_FALSE(dialog->configSection()->isVisible()) << "no configuration before a camera";
    pickCamera(dialog, kPlain);
    EXPECT_TRUE(dialog->configSection()->isVisible());
    QSignalSpy closed(dialog.data(), &OverlayDialog::closed);
    c.close(dialog);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(kvtest::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_TRUE(streamingAgain(0));
    EXPECT_FALSE(slotPath(3)) << "cancel changes no slot";
    EXPECT_EQ(slotPath(0), kMipi);
  }
}

TEST_F(AddCameraDialogTest, AddingChecksTheChoiceBeforeItFillsTheSlot) {
  startApp();
  if (HasFatalFailure()) return;
  storeProfiles("HD USB Camera");
  if (HasFatalFailure()) return;

  // Confirm without a dialog camera: the raised error's text.
  {
    QPointer<AddCameraDialogClean> dialog = openDialog(0);
    root().read(addCameraDialogNotifierProvider)->updateSelectedCamera(1);
    EXPECT_FALSE(kvtest::run(dialog->controller().onConfirm()));
    EXPECT_EQ(errorText(dialog), "Failed to add camera: Exception: Failed to initialize camera");
    kvtest::click(dialog->closeButton());
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog.isNull(); }));
  }

  addToSlot(0, kMipi);
  if (HasFatalFailure()) return;
  EXPECT_EQ(assignment(0)->selectedConfigType, CameraConfigType::defaultConfig);

  QPointer<AddCameraDialogClean> dialog = openDialog(1);
  auto* cameras = dialog->cameraSection();
  EXPECT_EQ(entryOf(kMipi), "Kovira KV-0234-C2-M (/dev/video2) (in use - slot 0)");
  EXPECT_TRUE(kvtest::choose(cameras->dropdown(), entryOf(kMipi)));
  EXPECT_FALSE(dialogState().selectedCameraIndex()) << "an in-use camera cannot be chosen when adding";
  cameras->dropdown()->closeMenu();

  pickCamera(dialog, kPlain);
  chooseType(dialog, CameraConfigType::profile);
  EXPECT_FALSE(confirmButton(dialog)->isButtonEnabled()) << "the profile type needs a profile";
  auto* profiles = dialog->configSection()->profileSection()->dropdown();
  EXPECT_EQ(profiles->shownText(), "Select Profile");
  ASSERT_TRUE(kvtest::choose(profiles, "Borrowed"));
  EXPECT_EQ(errorText(dialog),
            "Profile is not compatible with current camera.\nProfile: Kovira KV-0821-C12-M\nCamera: HD USB Camera");
  EXPECT_FALSE(dialogState().selectedProfileIndex());
  EXPECT_FALSE(confirmButton(dialog)->isButtonEnabled());

  ASSERT_TRUE(kvtest::choose(profiles, "Night"));
  EXPECT_EQ(errorText(dialog), "");
  EXPECT_TRUE(confirmButton(dialog)->isButtonEnabled());
  chooseType(dialog, CameraConfigType::profile);
  EXPECT_FALSE(dialogState().selectedProfileIndex()) << "choosing the type again clears the profile";
  EXPECT_FALSE(confirmButton(dialog)->isButtonEnabled());
  ASSERT_TRUE(kvtest::choose(profiles, "Night"));
  confirm(dialog);
  EXPECT_EQ(slotPath(1), kPlain);
  EXPECT_EQ(assignment(1)->selectedConfigType, CameraConfigType::profile);
  EXPECT_EQ(assignment(1)->profileName, "Night");
  EXPECT_EQ(assignment(1)->selectedProfileIndex, 1);
  EXPECT_FALSE(flagged(1)) << "a new camera waits to be started";
  EXPECT_TRUE(log.contains("Add mode completed for slot 1"));
}

TEST_F(AddCameraDialogTest, EditingKeepsOrChangesTheSlotsConfiguration) {
  startApp();
  if (HasFatalFailure()) return;
  storeProfiles("HD USB Camera");
  if (HasFatalFailure()) return;
  addToSlot(0, kMipi);
  addToSlot(1, kPlain, CameraConfigType::profile, "Day");
  if (HasFatalFailure()) return;
  stream(0);
  stream(1);
  const int plainIndex = 2;

  // The slot's own camera stays selectable; an edit without change restarts what streamed.
  QPointer<AddCameraDialogClean> dialog = openDialog(1, plainIndex, CameraConfigType::profile, 0);
  EXPECT_EQ(dialog->titleLabel()->text(), "Edit Camera");
  EXPECT_TRUE(root().read(isDialogCameraReadyProvider)) << "the slot's camera is opened for the dialog";
  EXPECT_EQ(dialog->configSection()->profileSection()->dropdown()->shownText(), "Day");
  log.clear();
  ASSERT_TRUE(kvtest::choose(dialog->cameraSection()->dropdown(), entryOf(kPlain)));
  waitIdle();
  EXPECT_TRUE(log.contains("Warning: Selected camera is currently in use by another slot"));
  chooseType(dialog, CameraConfigType::profile);
  ASSERT_TRUE(kvtest::choose(dialog->configSection()->profileSection()->dropdown(), "Day"));
  EXPECT_FALSE(dialogState().hasChanges());
  confirm(dialog);
  EXPECT_TRUE(log.contains("Edit mode changes - Camera: false, Config: false"));
  EXPECT_TRUE(streamingAgain(0));
  EXPECT_TRUE(streamingAgain(1));
  EXPECT_EQ(assignment(1)->profileName, "Day");

  // Only the profile of a streaming slot: stopped, stored, restarted with the new profile.
  dialog = openDialog(1, plainIndex, CameraConfigType::profile, 0);
  ASSERT_TRUE(kvtest::choose(dialog->configSection()->profileSection()->dropdown(), "Night"));
  log.clear();
  confirm(dialog);
  EXPECT_TRUE(log.contains("Edit mode changes - Camera: false, Config: true"));
  EXPECT_TRUE(log.contains("Configuration changed to Profile for slot 1"));
  EXPECT_EQ(assignment(1)->profileName, "Night");
  EXPECT_EQ(assignment(1)->selectedProfileIndex, 1);
  EXPECT_EQ(grid().state().getSlot(1)->config.profileName, "Night");
  EXPECT_TRUE(streamingAgain(1));
  EXPECT_TRUE(streamingAgain(0));
  EXPECT_TRUE(kvtest::waitUntil(
      [&] { return count("Updating streaming state for slot 1 to true from restoration") == 1; }, kDialogWaitMs))
      << "the new profile is applied after the restart";
}

TEST_F(AddCameraDialogTest, AMainCameraStreamingAtOpeningStaysStopped) {
  startApp();
  if (HasFatalFailure()) return;
  auto main = root().read(selectedCameraProvider)->camera();
  ASSERT_TRUE(main);
  ASSERT_EQ(main->devicePath(), kMain);
  auto* preview = shown<CameraPreviewSection>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, kDialogWaitMs));
  kvtest::click(preview->overlayButton());
  ASSERT_TRUE(kvtest::waitUntil([] { return streams(kMain); }, kDialogWaitMs));
  QPointer<AddCameraDialogClean> dialog = openDialog(0);
  EXPECT_FALSE(streams(kMain));
  EXPECT_EQ(dialog->controller().camerasToResume().count(kMain), 1u);
  kvtest::click(dialog->closeButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog.isNull(); }));
  EXPECT_TRUE(kvtest::waitUntil([&] { return log.contains("Camera streaming resume completed"); }, kDialogWaitMs));
  EXPECT_FALSE(streams(kMain)) << "only grid slots are restarted";
}

TEST_F(AddCameraDialogTest, ASlotWhoseRestartFailsEndsUnflaggedAndUnconfigured) {
  startApp();
  if (HasFatalFailure()) return;
  addToSlot(0, kMipi);
  addToSlot(1, kPlain);
  if (HasFatalFailure()) return;
  stream(0);
  stream(1);
  QPointer<AddCameraDialogClean> dialog = openDialog(5);
  kvtest::SimControl::instance().failOperationFor("startStreaming", kPlain, -5, 1);
  log.clear();
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(kvtest::waitUntil([&] { return log.contains("Camera streaming resume completed"); }, kDialogWaitMs));
  EXPECT_TRUE(streamingAgain(0));
  EXPECT_FALSE(flagged(1));
  EXPECT_FALSE(streams(kPlain));
  EXPECT_EQ(slotPath(1), kPlain) << "the camera stays in its slot";
  EXPECT_EQ(count("Updating streaming state for slot 0 to true from restoration"), 1);
  EXPECT_EQ(count("Updating streaming state for slot 1 to true from restoration"), 0);
  EXPECT_TRUE(log.contains("Error resuming simulation cameras: "));
}

}  // namespace
}  // namespace kv
