/*
 * Checks that the UVC/ISP switch mirrors the selected camera's state and that using it changes
 * that camera's control mode. A stub publishes camera states into a provider container, the toggle
 * under test rebuilds its inner button from them, and clicks or keys on an entry go back the same
 * way as a new mode. Because a mode change replaces the button, tests fetch it again through
 * toggle->button() and do not keep an old pointer for later use.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "features/camera_management/presentation/widgets/control_mode_toggle.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "support/event_loop.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::selectedCamera;

class ControlModeToggleTest : public ::testing::Test {
 protected:
  // The toggle is given nothing but a parent widget, so the container that the stub publishes into
  // has to be installed as the root before a toggle is built.
  void SetUp() override { ProviderContainer::setRoot(&container); }
  void TearDown() override {
    // The window goes first, then one turn of the event loop lets deferred deletions run, and only
    // then is the root cleared. Widgets thus disappear while their container is still installed.
    delete window;
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
  }
  ControlModeToggle* show() {
    auto* toggle = new ControlModeToggle(window);
    window->show();
    return toggle;
  }

  // The stub is built from the container, so the container must be declared before it.
  ProviderContainer container;
  kvtest::SelectedCameraStub stub{container};
  QWidget* window = new QWidget();
};

// One toggle goes through the rows in order, so each row also tests the change from the state
// before it, such as the switch coming back after the error row hid it.
TEST_F(ControlModeToggleTest, TheSwitchFollowsTheMainCameraState) {
  struct Row {
    const char* name;
    std::function<void(kvtest::SelectedCameraStub&)> state;
    bool shown;
    bool enabled;
    // The index of the marked entry, 0 for UVC and 1 for ISP. Empty means that neither is marked,
    // as with the MIPI CSI-2 camera, whose switch is named for ISP yet is disabled.
    std::optional<int> position;
    // Null just in the error row, where the loop moves on before the name is compared.
    const char* identity;
  };
  const std::vector<Row> rows = {
      {"loading", [](auto& m) { m.publishLoading(); }, true, false, std::nullopt, "control_mode_disabled"},
      {"error", [](auto& m) { m.publishError("Failed"); }, false, false, std::nullopt, nullptr},
      {"no camera", [](auto& m) { m.select(std::nullopt); }, true, false, std::nullopt, "control_mode_disabled"},
      {"MIPI CSI-2 camera",
       [](auto& m) {
         m.select(selectedCamera("/dev/video2", ControlMode::isp, KyCameraInterfaceType::mipiCsi2, "KV-0234-C2-M"));
       },
       true, false, std::nullopt, "control_mode_isp"},
      {"USB camera in ISP mode", [](auto& m) { m.select(selectedCamera("/dev/video0")); }, true, true, 1,
       "control_mode_isp"},
      {"USB camera in UVC mode", [](auto& m) { m.select(selectedCamera("/dev/video0", ControlMode::uvc)); }, true, true,
       0, "control_mode_uvc"},
  };
  ControlModeToggle* toggle = show();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.state(stub);
    EXPECT_EQ(toggle->isSwitchShown(), row.shown);
    // The look computed from the state alone must agree with what the live widget shows.
    const ControlModeToggleLook look = ControlModeToggle::lookFor(container.read(selectedCameraProvider)->state());
    EXPECT_EQ(look.shown, row.shown);
    if (!row.shown) continue;
    ModeToggleButton* button = toggle->button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), row.identity);
    EXPECT_EQ(button->config().isEnabled, row.enabled);
    EXPECT_EQ(button->shownSelection(), row.position);
    EXPECT_EQ(button->entry(0)->label(), "UVC");
    EXPECT_EQ(button->entry(1)->label(), "ISP");
    EXPECT_FALSE(button->isLoadingShown());
  }
}

TEST_F(ControlModeToggleTest, ClickingUvcChangesTheModeOnceAndTheSwitchIsBuiltAfresh) {
  stub.select(selectedCamera("/dev/video0"));
  ControlModeToggle* toggle = show();
  ModeToggleButton* ispSwitch = toggle->button();
  ASSERT_EQ(ispSwitch->objectName(), "control_mode_isp");
  int published = 0;
  // Listening starts after the camera was selected, so the count covers what the clicks below
  // publish.
  container.read(selectedCameraProvider)->listen([&](const auto&, const auto&) { ++published; });

  QTest::mouseClick(ispSwitch->entry(1), Qt::LeftButton);  // already ISP
  EXPECT_EQ(published, 0);
  QTest::mouseClick(ispSwitch->entry(0), Qt::LeftButton);
  EXPECT_EQ(published, 1);
  ASSERT_TRUE(stub.camera().has_value());
  EXPECT_EQ(stub.camera()->controlMode(), ControlMode::uvc);
  // The old switch still exists at this point, since it is in use by its own click, so a different
  // address really means a new object.
  ASSERT_NE(toggle->button(), ispSwitch);
  EXPECT_EQ(toggle->button()->objectName(), "control_mode_uvc");
  EXPECT_EQ(toggle->button()->shownSelection(), 0);
  kvtest::pump(1);  // the old switch goes once its click has returned

  QTest::mouseClick(toggle->button()->entry(1), Qt::LeftButton);
  EXPECT_EQ(stub.camera()->controlMode(), ControlMode::isp);
  EXPECT_EQ(toggle->button()->objectName(), "control_mode_isp");
}

TEST_F(ControlModeToggleTest, SpaceOnAnEntryChangesTheModeAndTheKeyboardStaysOnThatEntryOfTheNewSwitch) {
  stub.select(selectedCamera("/dev/video0"));
  ControlModeToggle* toggle = show();
  QApplication::setActiveWindow(window);
  // Starts on the entry of the current mode. The arrow keys then move the focus, and Space or
  // Return picks the focused entry.
  toggle->button()->entry(1)->setFocus();
  kvtest::pump(10);
  ASSERT_EQ(QApplication::focusWidget(), toggle->button()->entry(1));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  ASSERT_EQ(QApplication::focusWidget(), toggle->button()->entry(0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  kvtest::pump(10);
  ASSERT_TRUE(stub.camera().has_value());
  EXPECT_EQ(stub.camera()->controlMode(), ControlMode::uvc);
  EXPECT_EQ(toggle->button()->objectName(), "control_mode_uvc");
  // The entry that took the key belonged to the old switch. The focus must land on the matching
  // entry of the new one, or the arrow key that follows would go nowhere.
  EXPECT_EQ(QApplication::focusWidget(), toggle->button()->entry(0));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  kvtest::pump(10);
  EXPECT_EQ(stub.camera()->controlMode(), ControlMode::isp);
  EXPECT_EQ(QApplication::focusWidget(), toggle->button()->entry(1));
}

TEST_F(ControlModeToggleTest, ADisabledSwitchIgnoresClicks) {
  stub.select(selectedCamera("/dev/video2", ControlMode::isp, KyCameraInterfaceType::mipiCsi2, "KV-0234-C2-M"));
  ControlModeToggle* toggle = show();
  // Clicks the entry that would change the mode; a click on ISP would prove nothing, as the camera
  // is already in that mode.
  QTest::mouseClick(toggle->button()->entry(0), Qt::LeftButton);
  EXPECT_EQ(stub.camera()->controlMode(), ControlMode::isp);
}

}  // namespace
}  // namespace kv
