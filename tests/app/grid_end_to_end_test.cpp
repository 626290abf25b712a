// The grid tab of the running application on the eight 1080p30 simulated cameras of the set file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "core/managers/texture_manager.h"
#include "core/utils/platform_paths.h"
#include "core/widgets/texture_view.h"
#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"
#include "features/profile_management/presentation/widgets/profile_dropdown_section.h"
#include "features/profile_management/presentation/widgets/profile_settings_content.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/camera_info_section.h"
#include "features/simulation/presentation/widgets/camera_preview_section.h"
#include "features/simulation/presentation/widgets/camera_slot_widget.h"
#include "features/simulation/presentation/widgets/empty_slot_section.h"
#include "features/simulation/presentation/widgets/simulation_content_refactored.h"
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"
#include "features/simulation/presentation/widgets/simulation_layout_controls.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/content/content_area.h"
#include "presentation/widgets/dialogs/camera_dropdown_section.h"
#include "presentation/widgets/dialogs/config_type_section.h"
#include "presentation/widgets/dialogs/dialog_actions_section.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using simulation_grid::SimulationContentRefactored;

// Works the grid through real clicks and checks the result in three places: the provider's state,
// the widgets and the log. A test starts the application, chooses a camera and stores the result
// of openGridTab() in content, which slot(), preview(), addCamera(), paintsLive() and
// chooseLayout() all go through, so none of them may be called earlier. Slots are then filled with
// addCamera(), and paintsLive() tells whether a slot really receives pictures.
class GridEndToEndTest : public kvtest::AppTestFixture {
 protected:
  // The camera set is named before the base class sets up, and it is unset only after the base
  // class has torn down, so it stays in force for the fixture's whole life.
  void SetUp() override {
    qputenv("KOVIRA_SIM_CONFIG",
            QByteArray(QT_TESTCASE_SOURCEDIR) + "/../native/kovirasdk_plugin/camera_sets/eight_1080p30.json");
    AppTestFixture::SetUp();
  }
  void TearDown() override {
    AppTestFixture::TearDown();
    qunsetenv("KOVIRA_SIM_CONFIG");
  }
  SimulationContentRefactored* openGridTab() {
    QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::simulation), Qt::LeftButton);
    SimulationContentRefactored* grid = nullptr;
    // The result of the wait is ignored on purpose of the return value: after a timeout the
    // pointer is still null, and the caller asserts on that.
    kvtest::waitUntil([&] { return (grid = shown<SimulationContentRefactored>()) != nullptr; }, 10000);
    return grid;
  }
  simulation_grid::CameraSlotWidget* slot(int index) const { return content->grid()->slotWidget(index); }
  simulation_grid::CameraPreviewSection* preview(int index) const { return slot(index)->previewSection(); }
  // Reads the provider's state and not the widgets, so it can be true shortly before the slot has
  // redrawn. Tests that need the picture as well wait for a widget in addition.
  bool occupied(int index) const {
    auto s = ProviderContainer::root().read(simulationProviderRefactored)->state().getSlot(index);
    return s && s->hasCamera();
  }
  // Puts the camera of dropdown row `row` into `index` through the add dialog, with clicks; with
  // `profileRow` configured by that profile of the camera.
  void addCamera(int index, int row, std::optional<int> profileRow = std::nullopt) {
    // Needs an empty slot, as the click goes to the button of its empty section. The assertions
    // below only leave this helper, so callers check HasFatalFailure() before they go on.
    QTest::mouseClick(slot(index)->emptySection()->cameraButton(), Qt::LeftButton);
    AddCameraDialogClean* dialog = nullptr;
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return (dialog = shown<AddCameraDialogClean>()) != nullptr && dialog->isInitialized(); }, 10000));
    auto* dropdown = dialog->cameraSection()->dropdown();
    // Waiting for canOpen() comes before the click, since a click on a dropdown that cannot open
    // yet would be lost and the menu check would fail.
    ASSERT_TRUE(kvtest::waitUntil([&] { return dropdown->canOpen(); }, 10000));
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isMenuOpen());
    QTest::mouseClick(dropdown->menu()->row(row), Qt::LeftButton);
    if (profileRow) {
      auto* config = dialog->configSection();
      // The section with the configuration tiles is hidden while no camera is chosen, so it can be
      // used only after the row above was clicked. The tile then has to be enabled, clicked and
      // checked before the profile list is opened.
      ASSERT_TRUE(kvtest::waitUntil([&] { return config->isVisible(); }, 10000));
      auto* tile = config->tile(CameraConfigType::profile);
      ASSERT_TRUE(kvtest::waitUntil([&] { return tile->isTileEnabled(); }, 10000));
      QTest::mouseClick(tile, Qt::LeftButton);
      ASSERT_TRUE(kvtest::waitUntil([&] { return tile->isTileChecked(); }, 10000));
      auto* profiles = config->profileSection()->dropdown();
      ASSERT_TRUE(kvtest::waitUntil([&] { return profiles->canOpen(); }, 10000));
      QTest::mouseClick(profiles, Qt::LeftButton);
      ASSERT_TRUE(profiles->isMenuOpen());
      QTest::mouseClick(profiles->menu()->row(*profileRow), Qt::LeftButton);
    }
    auto* confirm = dialog->actionsSection()->confirmButton();
    ASSERT_TRUE(kvtest::waitUntil([&] { return confirm->isButtonEnabled(); }, 10000));
    // Becomes null when the dialog is deleted, which lets the wait below detect its end without
    // touching a dangling pointer. Waiting for the occupied slot as well ensures that the
    // assignment has reached the state.
    QPointer<AddCameraDialogClean> open(dialog);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return open.isNull() && occupied(index); }, 20000));
  }
  // Takes the text up to the first space as a number: a text beginning "29.8 " gives 29.8. An
  // empty text, as after Stop All, gives 0, which paintsLive() counts as no rate.
  double shownRate(int index) const { return preview(index)->fpsText().section(' ', 0, 0).toDouble(); }
  // The slot paints new frames and shows a rate (its value depends on the machine).
  bool paintsLive(int index) const {
    auto shows = [&] {
      auto* view = preview(index)->textureView();
      return preview(index)->isShowingStream() && view && view->isVisible();
    };
    if (!kvtest::waitUntil(shows, 15000)) return false;
    auto* view = preview(index)->textureView();
    // Requires at least three further frames: from sequence 40 the count has to reach 43. A single
    // late repaint of an old picture is thus not taken for a running stream.
    const auto before = view->paintedSequence();
    return kvtest::waitUntil([&] { return view->paintedSequence() > before + 2; }, 10000) &&
           kvtest::waitUntil([&] { return shownRate(index) > 0.0; }, 15000);
  }
  // Also waits for the change to end (streams restored where they landed), so none is left running.
  void chooseLayout(SimulationLayoutType layout) {
    // Occurrences are counted because the log keeps the lines of earlier layout changes. On a
    // second change the count has to go from 1 to 2, whereas a plain search would succeed at once
    // on the old line. The count is taken before the click so that a quick change is not missed.
    const auto completed = [&] { return logText().count("Layout change completed"); };
    const auto before = completed();
    QTest::mouseClick(content->layoutControls()->button(layout), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return ProviderContainer::root().read(simulationProviderRefactored)->state().layout() == layout; }));
    ASSERT_TRUE(kvtest::waitUntil([&] { return completed() > before; }, 10000));
    EXPECT_EQ(content->layoutControls()->boxColor(layout), themeColors().hoverColor);
  }
  SimulationContentRefactored* content = nullptr;
};

TEST_F(GridEndToEndTest, SimulationTabShowsEightCameraButtonsAndTheBottomRow) {
  start(QSize(1920, 1080));
  chooseFirstCamera();
  content = openGridTab();
  ASSERT_NE(content, nullptr);
  for (int i = 0; i < 8; ++i) {
    auto* slot = content->grid()->slotWidget(i);
    EXPECT_TRUE(slot->isVisible()) << i;
    EXPECT_TRUE(slot->emptySection()->cameraButton()->isVisible()) << i;
  }
  EXPECT_EQ(content->streamAllButton()->text(), "Stream All");
  EXPECT_TRUE(content->stopAllButton()->isVisible());
  for (auto layout : simulation_grid::SimulationLayoutControls::kLayouts)
    EXPECT_TRUE(content->layoutControls()->button(layout)->isVisible());
  EXPECT_EQ(content->layoutControls()->currentLayout(), SimulationLayoutType::simulation8);
  EXPECT_TRUE(content->logo()->isVisible());

  // A camera button opens the add dialog for its slot.
  QTest::mouseClick(content->grid()->slotWidget(3)->emptySection()->cameraButton(), Qt::LeftButton);
  AddCameraDialogClean* dialog = nullptr;
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<AddCameraDialogClean>()) != nullptr; }, 10000));
  EXPECT_EQ(dialog->slotIndex(), 3);
  EXPECT_EQ(dialog->titleLabel()->text(), "Available Cameras");
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->isInitialized(); }, 10000));
  // Guards the pointer across the close click, so the wait can see the deletion.
  QPointer<AddCameraDialogClean> open(dialog);
  QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return open.isNull(); }, 10000));

  // A slot holding a camera that discovery no longer lists (it was unplugged after the slot was
  // filled again, as a restored grid is): its edit button opens the add dialog.
  addCamera(3, 3);
  if (HasFatalFailure()) return;
  auto& grid = *ProviderContainer::root().read(simulationProviderRefactored);
  // A copy, not a reference: the slot is emptied by the unplugging below, and the camera is needed
  // afterwards to fill it again.
  const CameraEntity camera = *grid.state().getSlot(3)->camera;
  ASSERT_TRUE(kvtest::SimControl::instance().unplug(camera.devicePath()));
  // The slot must be seen empty before it is refilled. Otherwise the late handling of the
  // unplugging could clear the new assignment.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !occupied(3); }, 10000));
  // Goes straight to the provider, because the dialog offers only cameras that discovery lists and
  // this one has just left.
  kvtest::run(grid.assignCamera(camera, CameraConfigType::defaultConfig, std::nullopt, std::nullopt, 3));
  ASSERT_TRUE(occupied(3));
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview(3)->editButton()->isVisible(); }, 10000));
  QTest::mouseClick(preview(3)->editButton(), Qt::LeftButton);
  // The variable still holds the address of the first, deleted dialog. The predicate overwrites it
  // before comparing, so the old value is never used.
  ASSERT_TRUE(kvtest::waitUntil([&] { return (dialog = shown<AddCameraDialogClean>()) != nullptr; }, 10000));
  EXPECT_EQ(dialog->slotIndex(), 3);
  EXPECT_EQ(dialog->titleLabel()->text(), "Available Cameras");
  EXPECT_FALSE(dialog->configSection()->isVisible()) << "no camera is chosen";
}

TEST_F(GridEndToEndTest, CamerasAddedThroughTheDialogStreamMoveWithTheLayoutsAndLeave) {
  start(QSize(1920, 1080));
  chooseFirstCamera();
  // A saved profile of the first camera, made on the Settings tab.
  auto* profilePanel = shown<ProfileSettingsContent>();
  ASSERT_NE(profilePanel, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return profilePanel->addButton()->isButtonEnabled(); }, 10000));
  QTest::mouseClick(profilePanel->addButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return profilePanel->saveButton()->isButtonEnabled(); }, 10000));
  QTest::mouseClick(profilePanel->saveButton(), Qt::LeftButton);
  const QString profilesFile = PlatformPaths::getProfilesFilePath();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        QFile file(profilesFile);
        if (!file.open(QIODevice::ReadOnly)) return false;
        // The file may be read while it is still being written. With exceptions turned off,
        // unfinished JSON gives a discarded value, for which contains() is false, and the poll
        // simply tries again.
        const json stored = json::parse(file.readAll().toStdString(), nullptr, false);
        return stored.contains("Kovira USB 1") && stored["Kovira USB 1"]["profiles"].size() == 1 &&
               stored["Kovira USB 1"]["profiles"][0].size() > 1;
      },
      10000));

  content = openGridTab();
  ASSERT_NE(content, nullptr);
  // The first slot gets the profile saved above, from row 0 of the profile list, while slots 1 to
  // 3 take the default, so both kinds of configuration stream side by side.
  addCamera(0, 0, 0);
  if (HasFatalFailure()) return;
  for (int i = 1; i < 4; ++i) {
    addCamera(i, i);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(slot(0)->infoSection()->configurationText(), "Profile: Profile_1");
  EXPECT_EQ(slot(1)->infoSection()->configurationText(), "Default");
  QTest::mouseClick(content->streamAllButton(), Qt::LeftButton);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(paintsLive(i)) << i;
  EXPECT_FALSE(preview(4)->isVisible());
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return logText().contains("Configuration applied successfully for slot 0"); }, 10000));

  // Unplugging a streaming camera turns its slot back into the camera button; the others go on.
  ASSERT_TRUE(kvtest::SimControl::instance().unplug("/dev/video6"));
  // The device paths rise in steps of two here: slot 3 held /dev/video6, and slot 2, closed
  // further down, holds /dev/video4.
  ASSERT_TRUE(kvtest::waitUntil([&] { return slot(3)->emptySection()->isVisible(); }, 10000));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(paintsLive(i)) << i;

  // The close button empties its slot and gives its texture back.
  QTest::mouseClick(preview(2)->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !occupied(2) && slot(2)->emptySection()->isVisible(); }, 10000));
  // A count above zero would mean that something still holds the texture of the camera that was
  // removed.
  EXPECT_EQ(TextureManager::instance().refCount("/dev/video4"), 0);

  // Each layout: the slots in their places, streams restarted where they landed.
  chooseLayout(SimulationLayoutType::simulation4);
  // Only slots 0 and 1 still hold cameras at this point, as 3 was unplugged and 2 was closed.
  for (int i : {0, 1}) EXPECT_TRUE(paintsLive(i)) << i;
  // Checks for a 16:9 slot without dividing integers: 640 by 360 gives 640 * 9.0 / 360 = 16. The
  // tolerance leaves room for rounding to whole pixels, so 640 by 358, about 16.09, still passes.
  EXPECT_NEAR(slot(0)->width() * 9.0 / slot(0)->height(), 16.0, 0.1);
  EXPECT_GT(slot(2)->y(), slot(0)->y());
  chooseLayout(SimulationLayoutType::simulation2);
  for (int i : {0, 1}) EXPECT_TRUE(paintsLive(i)) << i;
  EXPECT_EQ(slot(0)->y(), slot(1)->y());
  chooseLayout(SimulationLayoutType::simulation1);
  EXPECT_TRUE(paintsLive(0));
  // Two pixels of tolerance absorb the rounding of both centres to whole numbers.
  EXPECT_NEAR(slot(0)->geometry().center().x(), content->grid()->width() / 2, 2);
  chooseLayout(SimulationLayoutType::simulation8);
  EXPECT_TRUE(paintsLive(0));
  EXPECT_EQ(slot(1)->width(), slot(0)->width());

  // Stop All takes the pictures and rates away; the slot buttons stay.
  QTest::mouseClick(content->stopAllButton(), Qt::LeftButton);
  // Stopping ends the stream but does not empty the slot, which is why the edit and close buttons
  // are expected to remain while the rate text is cleared.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !preview(0)->isShowingStream(); }, 10000));
  EXPECT_EQ(preview(0)->fpsText(), "");
  EXPECT_TRUE(preview(0)->editButton()->isVisible());
  EXPECT_TRUE(preview(0)->closeButton()->isVisible());
}

}  // namespace
}  // namespace kv
