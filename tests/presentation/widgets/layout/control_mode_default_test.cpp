#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/property_test_fixture.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/layout/control_mode_default_button.h"
#include "presentation/widgets/layout/control_mode_default_reset.h"
#include "support/log_capture.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;
using kvtest::selectedCamera;

// The property data layer over a fake channel, a main camera of the test's choice and the
// fixture's container as the root the views read.
class ControlModeDefaultTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    sdk->on("setISPImageProcessingDefault", FakeChannelHandler::value(0));
    container->overrideProvider(cameraHandleServiceProvider,
                                [this](Ref&) -> std::shared_ptr<CameraHandleService> { return handles; });
    stub = std::make_unique<kvtest::SelectedCameraStub>(*container);
    ProviderContainer::setRoot(container.get());
  }
  void TearDown() override {
    delete window;
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
    stub.reset();
    PropertyFixture::TearDown();
  }
  void select(const CameraEntity& camera) {
    stub->select(camera);
    setMainCamera(camera);
  }
  ControlModeDefaultButton* show() {
    auto* button = new ControlModeDefaultButton(window);
    window->resize(300, 200);
    window->show();
    return button;
  }
  // Clicks "Default" and waits for the reset to finish.
  void clickDefault(ControlModeDefaultButton* button) {
    QTest::mouseClick(button->button(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !button->isResetting() && snackbar().has_value(); }));
  }
  // A page of its own, without the messages of the one before.
  void renewWindow() {
    delete window;
    window = new QWidget();
  }
  std::optional<SnackbarMessage> snackbar() { return SnackbarService::hostFor(window)->shownMessage(); }
  std::vector<int> idsOf(const std::string& method) const {
    std::vector<int> ids;
    for (const auto& call : sdk->callsOf(method)) ids.push_back(call.arguments.at(1).get<int>());
    return ids;
  }
  static std::vector<int> firstOccurrences(const std::vector<int>& ids) {
    std::vector<int> first;
    for (int id : ids) {
      if (std::find(first.begin(), first.end(), id) == first.end()) first.push_back(id);
    }
    return first;
  }

  std::unique_ptr<kvtest::SelectedCameraStub> stub;
  QWidget* window = new QWidget();
};

TEST_F(ControlModeDefaultTest, TheButtonIsClickableOnlyWhileTheMainCameraIsInitialised) {
  ControlModeDefaultButton* button = show();
  ThemedTextButton* themed = button->button();
  EXPECT_EQ(themed->config().text, "Default");
  EXPECT_EQ(themed->size(), QSize(58, 30));
  EXPECT_EQ(themed->config().fontSize, 9);
  EXPECT_FALSE(themed->isButtonEnabled());

  CameraEntity camera = selectedCamera("/dev/video0");
  stub->select(CameraEntity(CameraFields{.devicePath = "/dev/video0", .isInitialized = false}));
  EXPECT_FALSE(themed->isButtonEnabled());
  stub->select(camera);
  EXPECT_TRUE(themed->isButtonEnabled());
  stub->publishLoading();
  EXPECT_FALSE(themed->isButtonEnabled());
  QTest::mouseClick(themed, Qt::LeftButton);
  EXPECT_FALSE(button->isResetting());

  // A reset that starts all the same finds no camera.
  const ResetResult result = kvtest::run(ControlModeDefaultReset::perform(*container));
  ASSERT_TRUE(std::holds_alternative<ResetFailure>(result));
  EXPECT_EQ(std::get<ResetFailure>(result).message, "No camera selected");
}

TEST_F(ControlModeDefaultTest, UvcDefaultResetsTheAdjustablePropertiesOneAfterTheOther) {
  select(selectedCamera("/dev/video0", ControlMode::uvc));
  ControlModeDefaultButton* button = show();
  clickDefault(button);
  EXPECT_EQ(idsOf("setUVCImageProcessing"), (std::vector<int>{7, 14, 9, 1, 3, 4, 5, 0, 8}));
  for (const auto& call : sdk->callsOf("setUVCImageProcessing")) {
    EXPECT_EQ(call.arguments.at(2), 50) << "the range's default";
    EXPECT_EQ(call.arguments.at(3), 1) << "in auto mode";
  }
  for (const char* method : {"getUVCImageProcessing", "getUVCImageProcessingRange"}) {
    const std::vector<int> ids = idsOf(method);
    for (int untouched : {2, 15, 16}) EXPECT_EQ(std::count(ids.begin(), ids.end(), untouched), 0) << method;
  }
  EXPECT_EQ(sdk->countOf("setISPImageProcessingDefault"), 0);
  ASSERT_TRUE(snackbar().has_value());
  EXPECT_EQ(snackbar()->message, "Reset to default completed");
  EXPECT_EQ(snackbar()->background, argb(0xFF4CAF50));
}

TEST_F(ControlModeDefaultTest, UvcDefaultStaysGreenWhenOnePropertyRefuses) {
  select(selectedCamera("/dev/video0", ControlMode::uvc));
  sdk->on("setUVCImageProcessing", FakeChannelHandler::computed([](const json& args) {
            return args.at(1).get<int>() == 14 ? json(-1) : json(0);
          }));
  ControlModeDefaultButton* button = show();
  clickDefault(button);
  EXPECT_EQ(idsOf("setUVCImageProcessing").size(), 9u) << "the failure stays in its holder";
  EXPECT_EQ(snackbar()->message, "Reset to default completed");
}

TEST_F(ControlModeDefaultTest, IspDefaultRestoresTheCameraThenReReadsThePanelProperties) {
  struct Case {
    const char* name;
    size_t reads;
  };
  for (const Case& c : {Case{"Kovira KV-0821-C12-M", 25}, Case{"Kovira KV-0234-C2-M", 20}}) {
    SCOPED_TRACE(c.name);
    renewWindow();
    const CameraEntity camera = selectedCamera("/dev/video0", ControlMode::isp, KyCameraInterfaceType::usb, c.name);
    select(camera);
    sdk->clearCalls();
    ControlModeDefaultButton* button = show();
    clickDefault(button);
    EXPECT_EQ(sdk->methods().front(), "setISPImageProcessingDefault");
    EXPECT_EQ(sdk->countOf("setISPImageProcessingDefault"), 1);
    EXPECT_EQ(sdk->callsOf("setISPImageProcessingDefault").front().arguments, json::array({7}));
    std::vector<int> expected;
    for (auto type : IspSectionConfig::getPropertiesForCamera(camera.isSupportEHDR())) expected.push_back(value(type));
    EXPECT_EQ(expected.size(), c.reads);
    EXPECT_EQ(firstOccurrences(idsOf("getISPImageProcessing")), expected);
    EXPECT_EQ(snackbar()->message, "Reset to default completed");
  }
}

TEST_F(ControlModeDefaultTest, AFailedIspDefaultIsReportedAndNothingIsReRead) {
  struct Case {
    const char* name;
    std::string path;
    FakeChannelHandler::Answer answer;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no handle", "/dev/video5", FakeChannelHandler::value(0),
       "Exception: Camera handle not found for device index /dev/video5"},
      {"refused", "/dev/video0", FakeChannelHandler::value(-1),
       "Exception: Failed to set ISP image processing default (code: -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renewWindow();
    select(selectedCamera(c.path));
    sdk->on("setISPImageProcessingDefault", c.answer);
    sdk->clearCalls();
    kvtest::LogCapture log;
    ControlModeDefaultButton* button = show();
    clickDefault(button);
    ASSERT_TRUE(kvtest::waitUntil([&] { return snackbar().has_value(); }));
    EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 0);
    EXPECT_EQ(snackbar()->message, QString::fromStdString("Failed to reset: " + c.error));
    EXPECT_EQ(snackbar()->background, argb(0xFFF44336));
    EXPECT_EQ(log.messages("LayoutSection"),
              (std::vector<std::string>{"ISP default reset failed: " + c.error,
                                        "Reset failed: " + c.error + "\nStack trace: "}));
  }
}

TEST_F(ControlModeDefaultTest, NoMessageOnceTheButtonIsNoLongerShown) {
  select(selectedCamera("/dev/video0"));
  sdk->on("setISPImageProcessingDefault", FakeChannelHandler::value(0, 100));
  ControlModeDefaultButton* button = show();
  QTest::mouseClick(button->button(), Qt::LeftButton);
  button->hide();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !button->isResetting(); }));
  EXPECT_FALSE(snackbar().has_value());
}

}  // namespace
}  // namespace kv
