// The register tool in the whole application: developer mode on by its keys, the Tools tab's
// "Developer Tool" section, a block of commands against the simulated cameras.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "app/app_startup.h"
#include "app/app_wiring.h"
#include "app/my_app.h"
#include "app/simulation_provider_initializer.h"
#include "core/app_services/app_cleanup_service.h"
#include "core/app_services/window_service.h"
#include "core/app_services/window_service_desktop.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "presentation/controllers/i2c_controller_provider.h"
#include "presentation/providers/developer_mode_provider.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/content/developer_tool_content.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "presentation/widgets/window/custom_title_bar.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kv {
namespace {

// Runs one block of register commands twice through the tool's own text box and Run button, first
// on the maker's camera and then on another maker's. The controller from i2cControllerProvider
// executes the block for the camera that i2cMainCameraProvider names, so each run waits until that
// camera is the chosen one. The first run is checked by its answer lines and by the SDK calls in
// the simulator's log, the second by a refusal of every line. It reuses the text typed for the
// first, and the test ends by closing the window.
constexpr const char* kMakerCamera = "/dev/video0";
constexpr const char* kOtherMakerCamera = "/dev/video4";

// The order matters: AR reads back what AW wrote to 0x1000, and the last GR reads the two bytes
// that GW put at 0x10 of device 0x3C.
const QStringList kBlock{
    "AW, 0x1000, 0x1234",  "AR, 0x1000", "SR, 0, 0x3000", "GR, 0x50, 1, 0x00, 12", "GW, 0x3C, 1, 0x10, 2, 0x01 0x02",
    "GR, 0x3C, 1, 0x10, 2"};

class DeveloperToolEndToEndTest : public kvtest::AppTestFixture {
 protected:
  // Without a main camera the result is empty, which equals no path, so the waits below just go
  // on.
  static std::optional<std::string> mainCameraPath() {
    auto camera = ProviderContainer::root().read(i2cMainCameraProvider);
    return camera ? std::optional<std::string>(camera->devicePath()) : std::nullopt;
  }

  // Types the block into the tool with real keys and runs it; the result lines.
  QStringList runBlock(DeveloperToolContent* tool) {
    // Works on the text already standing in the tool. The controller is shared through the
    // provider container, so its state here is that of the run the button starts.
    auto controller = ProviderContainer::root().read(i2cControllerProvider);
    QTest::mouseClick(tool->runButton(), Qt::LeftButton);
    // Counts on the click having set isExecuting by the time it returns; otherwise the wait would
    // end at once on the result of an earlier run.
    EXPECT_TRUE(kvtest::waitUntil([&] { return !controller->state().isExecuting; }, 20000));
    EXPECT_EQ(controller->state().lastError, "");
    // One element per command; a line break at the end of the result would add an empty one and
    // fail the comparison.
    return QString::fromStdString(controller->state().lastResult).split('\n');
  }

  // The register calls in the simulated SDK's call log, as "<method> <args>" with sorted keys.
  static QStringList registerCalls() {
    // Only these methods are kept, so other SDK calls the running application makes meanwhile do
    // not disturb the comparison.
    static const std::set<std::string> methods{"genericI2CRead",      "genericI2CWrite", "sensorRegisterRead",
                                               "sensorRegisterWrite", "ap1302I2CRead",   "ap1302I2CWrite"};
    QStringList calls;
    for (const auto& entry : kvtest::SimControl::instance().callLog()) {
      const std::string method = entry["method"].get<std::string>();
      if (!methods.count(method)) continue;
      // nlohmann::json keeps object keys sorted, so the detour through text gives one fixed key
      // order and the expected strings can be written out by hand.
      calls << QString::fromStdString(method + " " + nlohmann::json::parse(entry["args"].dump()).dump());
    }
    return calls;
  }
};

TEST_F(DeveloperToolEndToEndTest, ABlockOfRegisterCommandsOnTheMakersCameraAndOnAnotherMakers) {
  start();

  // The maker's USB camera from the start-up choice.
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  CameraSelectionDialog* dialog = openSelectionDialog();
  // The slots can be searched only once the dialog shows its grid of cameras.
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
  CameraSelectionButton* maker = nullptr;
  for (int i = 0; i < 8 && !maker; ++i) {
    // A hidden slot is passed over even if it carries the right id, as it could not be clicked.
    if (dialog->slot(i)->isVisible() && dialog->slot(i)->cameraId() == kMakerCamera) maker = dialog->slot(i);
  }
  ASSERT_NE(maker, nullptr);
  QTest::mouseClick(maker, Qt::LeftButton);
  // Both have to hold: the dialog is gone and the register tool's camera is the chosen one, or the
  // block could run without its camera.
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return openSelectionDialog() == nullptr && mainCameraPath() == kMakerCamera; }, 10000));

  // Developer mode by its keys; the Tools tab then holds the developer tool.
  for (Qt::Key key : {Qt::Key_K, Qt::Key_D, Qt::Key_M}) QTest::keyClick(window, key, Qt::ControlModifier);
  // Read without a wait, since QTest delivers the keys synchronously; the tool is expected on the
  // Tools tab only in this mode.
  ASSERT_TRUE(ProviderContainer::root().read(developerModeProvider)->state().isEnabled);
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  DeveloperToolContent* tool = nullptr;
  // The lambda also stores the pointer, so tool is set as soon as the wait succeeds.
  ASSERT_TRUE(kvtest::waitUntil([&] { return (tool = shown<DeveloperToolContent>()) != nullptr; }, 5000));

  // A text edit receives mouse events at its viewport, while the keys below go to the edit itself.
  QTest::mouseClick(tool->input()->viewport(), Qt::LeftButton);
  for (qsizetype i = 0; i < kBlock.size(); ++i) {
    // Return goes only between lines, so no empty line ends up behind the last command.
    if (i > 0) QTest::keyClick(tool->input(), Qt::Key_Return);
    QTest::keyClicks(tool->input(), kBlock[i]);
  }
  // Makes sure the editor took the keys unchanged before anything is run.
  ASSERT_EQ(tool->input()->toPlainText(), kBlock.join('\n'));
  kvtest::SimControl::instance().clearCallLog();

  const std::string name = kvtest::SimControl::instance().cameraState(kMakerCamera)["name"].get<std::string>();
  ASSERT_GE(name.size(), 12u);
  // The read of 12 bytes at device 0x50 returns the start of the camera's name as upper-case hex;
  // a name that begins with "AB" would give 4142 first. Hence the check for at least 12
  // characters.
  const QString nameBytes = QString::fromLatin1(QByteArray::fromStdString(name.substr(0, 12)).toHex().toUpper());
  EXPECT_EQ(runBlock(tool), (QStringList{
                                "AW, 0x1000, 0x1234 -> SUCCESS;",
                                "AR, 0x1000 -> TRUE, 0x1234;",
                                "SR, 0, 0x3000 -> TRUE, 0x0821;",
                                "GR, 0x50, 1, 0x00, 12 -> TRUE, 0x" + nameBytes + ";",
                                "GW, 0x3C, 1, 0x10, 2, 0x01 0x02 -> SUCCESS;",
                                "GR, 0x3C, 1, 0x10, 2 -> TRUE, 0x0102;",
                            }));
  const std::string handle = std::to_string(kvtest::SimControl::instance().handleOf(kMakerCamera));
  // One call per command, in the block's order, with numbers in decimal as JSON writes them:
  // 0x1234 is 4660, 0x1000 is 4096, 0x3000 is 12288, 0x50 is 80 and 0x3C is 60.
  EXPECT_EQ(registerCalls(),
            (QStringList{
                QString::fromStdString("ap1302I2CWrite {\"data\":4660,\"handleId\":" + handle + ",\"regAddr\":4096}"),
                QString::fromStdString("ap1302I2CRead {\"handleId\":" + handle + ",\"regAddr\":4096}"),
                QString::fromStdString("sensorRegisterRead {\"addr\":12288,\"handleId\":" + handle + ",\"sid\":0}"),
                QString::fromStdString("genericI2CRead {\"dataLen\":12,\"handleId\":" + handle +
                                       ",\"regAddr\":0,\"regLen\":1,\"slvAddr\":80}"),
                QString::fromStdString("genericI2CWrite {\"data\":[1,2],\"dataLen\":2,\"handleId\":" + handle +
                                       ",\"regAddr\":16,\"regLen\":1,\"slvAddr\":60}"),
                QString::fromStdString("genericI2CRead {\"dataLen\":2,\"handleId\":" + handle +
                                       ",\"regAddr\":16,\"regLen\":1,\"slvAddr\":60}"),
            }));

  // The same block on the plain camera of another maker, chosen in the camera information panel.
  auto* info = shown<CameraInformation>();
  ASSERT_NE(info, nullptr);
  QTest::mouseClick(info->dropdown(), Qt::LeftButton);
  ASSERT_TRUE(info->dropdown()->isMenuOpen());
  const auto& items = *info->dropdown()->config().items;
  int other = -1;
  for (size_t i = 0; i < items.size(); ++i) {
    // The position in the item list is also the menu's row number, which the click below needs.
    if (items[i].value == kOtherMakerCamera) other = static_cast<int>(i);
  }
  ASSERT_GE(other, 0);
  QTest::mouseClick(info->dropdown()->menu()->row(other), Qt::LeftButton);
  // The path alone is not enough: the panel must have finished selecting as well before the block
  // runs again.
  ASSERT_TRUE(kvtest::waitUntil([&] { return mainCameraPath() == kOtherMakerCamera && !info->isSelecting(); }, 15000));
  // The same object, so the camera change did not rebuild the tool and its text can still be
  // there.
  ASSERT_EQ(shown<DeveloperToolContent>(), tool);
  EXPECT_EQ(tool->input()->toPlainText(), kBlock.join('\n')) << "the typed block stays";

  QStringList refused;
  // Writes are refused in the same form as reads, with FALSE where a completed write says SUCCESS.
  for (const QString& line : kBlock) refused << line + " -> FALSE;";
  EXPECT_EQ(runBlock(tool), refused);

  QTest::mouseClick(homeScreen()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !exitCodes.empty(); }, 10000));
  // Compares the whole list, so the application has to have asked for its exit exactly once, with
  // code 0.
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

}  // namespace
}  // namespace kv
