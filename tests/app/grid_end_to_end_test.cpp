// The grid tab of the running application on the eight 1080p30 simulated cameras of the set file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/camera_slot_widget.h"
#include "features/simulation/presentation/widgets/empty_slot_section.h"
#include "features/simulation/presentation/widgets/simulation_content_refactored.h"
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"
#include "features/simulation/presentation/widgets/simulation_layout_controls.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/content/content_area.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"

namespace kv {
namespace {

using simulation_grid::SimulationContentRefactored;

class GridEndToEndTest : public kvtest::AppTestFixture {
 protected:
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
    kvtest::waitUntil([&] { return (grid = shown<SimulationContentRefactored>()) != nullptr; }, 10000);
    return grid;
  }
};

TEST_F(GridEndToEndTest, SimulationTabShowsEightCameraButtonsAndTheBottomRow) {
  start(QSize(1920, 1080));
  chooseFirstCamera();
  auto* content = openGridTab();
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
}

}  // namespace
}  // namespace kv
