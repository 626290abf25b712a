/*
 * Checks the camera panel at two levels: the pure rules that turn a camera into labelled status
 * texts and dropdown hints, and the live widget driven by mouse clicks. The widget reads cameras,
 * discovery state and selection from a fake source, which also records the discover, stop and
 * select calls it receives. Tests push state into the fake, then read the dropdown, status
 * section, error box, log or snackbar. Changing camera is a sequence of stopping the old stream,
 * looking the chosen device path up again and selecting its index; a gate on the stop lets tests
 * change the list or exceed the time limit in between.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "core/utils/shown_camera_name.h"
#include "core/widgets/svg_helper.h"
#include "fake_camera_selection_source.h"
#include "features/camera_management/presentation/widgets/camera_information.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

// Builds a camera with two formats, MJPG 1920 x 1080 at 30 and YUY2 1280 x 720 at 60. A
// formatIndex of 0 or 1 picks one of them; nullopt and 7 match neither, which the tests use for
// the N/A texts.
CameraEntity camera(KyCameraInterfaceType type, std::optional<int> formatIndex, std::string path = "/dev/video0") {
  CameraFields f;
  f.deviceName = "Cam";
  f.devicePath = std::move(path);
  f.interfaceType = type;
  f.formatList = {CameraFormatEntity(0, 1920, 1080, 30, KyImageFormat::mjpg),
                  CameraFormatEntity(1, 1280, 720, 60, KyImageFormat::yuy2)};
  f.selectedFormatIndex = formatIndex;
  // Twenty characters, longer than what is shown: the expected status text is the last sixteen,
  // 456789ABCDEFGHIJ, so the leading 0123 must be dropped.
  f.uid = "0123456789ABCDEFGHIJ";
  f.vendorId = "2560";
  f.productId = "c128";
  f.usbSpeed = KyUsbDeviceSpeed::superSpeed;
  return CameraEntity(f);
}

// Takes label and value pairs so that expected lists compare in order as well as in content; the
// status view splits its columns by that order.
std::vector<CameraStatusField> fields(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<CameraStatusField> out;
  for (const auto& [label, value] : list) out.emplace_back(label, value);
  return out;
}

TEST(CameraInformationRulesTest, StatusFieldsByInterfaceType) {
  EXPECT_EQ(CameraInformationRules::statusFields(camera(KyCameraInterfaceType::usb, 1)),
            fields({{"Format", "YUY2"},
                    {"USB Speed", "5Gbit/s"},
                    {"VendorID", "2560"},
                    {"Resolution", "1280 x 720"},
                    {"ProductID", "c128"},
                    {"UID", "456789ABCDEFGHIJ"}}));
  EXPECT_EQ(CameraInformationRules::statusFields(camera(KyCameraInterfaceType::mipiCsi2, std::nullopt)),
            fields({{"Format", "N/A"}, {"Resolution", "N/A"}, {"UID", "456789ABCDEFGHIJ"}}));
  EXPECT_EQ(CameraInformationRules::statusFields(camera(KyCameraInterfaceType::ethernet, 0)),
            fields({{"Format", "MJPG / 1920 x 1080"}, {"Framerate Rate", "30"}, {"UID", "456789ABCDEFGHIJ"}}));
  // Index 7 lies beyond the two formats and must give N/A instead of a failed lookup. The unknown
  // interface type expects the same three labels as ethernet.
  EXPECT_EQ(CameraInformationRules::statusFields(camera(KyCameraInterfaceType::unknown, 7)),
            fields({{"Format", "N/A"}, {"Framerate Rate", "N/A"}, {"UID", "456789ABCDEFGHIJ"}}));

  // Leaves out the formats, speed, ids and UID. A USB camera must still list all six rows, with
  // N/A in each, so the layout doesn't depend on which values are present.
  CameraFields bare;
  bare.devicePath = "/dev/video9";
  bare.interfaceType = KyCameraInterfaceType::usb;
  EXPECT_EQ(CameraInformationRules::statusFields(CameraEntity(bare)), fields({{"Format", "N/A"},
                                                                              {"USB Speed", "N/A"},
                                                                              {"VendorID", "N/A"},
                                                                              {"Resolution", "N/A"},
                                                                              {"ProductID", "N/A"},
                                                                              {"UID", "N/A"}}));
}

TEST(CameraInformationRulesTest, SpeedTextsAndHints) {
  using S = KyUsbDeviceSpeed;
  // An unknown speed and a missing one are different cases: S::unknown reads 0Gbit/s, while
  // nullopt reads N/A.
  const std::vector<std::pair<std::optional<S>, QString>> speeds = {
      {S::low, "1.5Mbit/s"},           {S::full, "12Mbit/s"},   {S::high, "480Mbit/s"}, {S::superSpeed, "5Gbit/s"},
      {S::superSpeedPlus, "10Gbit/s"}, {S::unknown, "0Gbit/s"}, {std::nullopt, "N/A"},
  };
  for (const auto& [speed, text] : speeds) EXPECT_EQ(CameraInformationRules::usbSpeedText(speed), text);

  // The flags rank from left to right. A true first flag wins over the other two, a true second
  // flag gives the loading text whatever the third is, and the third decides between the last two
  // texts.
  EXPECT_EQ(CameraInformationRules::dropdownHint(true, true, true), "Initializing camera...");
  EXPECT_EQ(CameraInformationRules::dropdownHint(false, true, true), "Loading cameras...");
  EXPECT_EQ(CameraInformationRules::dropdownHint(false, true, false), "Loading cameras...");
  EXPECT_EQ(CameraInformationRules::dropdownHint(false, false, true), "Select Camera");
  EXPECT_EQ(CameraInformationRules::dropdownHint(false, false, false), "No cameras found");
}

class CameraInformationTest : public ::testing::Test {
 protected:
  // The panel is a child of window_, which deletes it, so the fixture keeps a plain pointer.
  void SetUp() override {
    window_.resize(800, 700);
    panel_ = new CameraInformation(fake_.source(), &window_);
    window_.show();
  }

  // Opens the dropdown and clicks the row of `index`.
  void pick(int index) {
    // The menu is read straight after the click, so it must exist by the time the click returns. A
    // failed ASSERT leaves pick() but not the calling test.
    QTest::mouseClick(panel_->dropdown(), Qt::LeftButton);
    ASSERT_TRUE(panel_->dropdown()->menu());
    ASSERT_GT(panel_->dropdown()->menu()->rowCount(), index);
    QTest::mouseClick(panel_->dropdown()->menu()->row(index), Qt::LeftButton);
  }

  // Members are destroyed in reverse order: window_ goes first and takes the panel with it, while
  // the fake source, log capture and root scope it was built on still exist.
  kvtest::RootScope scope_;
  kvtest::LogCapture log_;
  kvtest::FakeCameraSelectionSource fake_;
  QWidget window_;
  CameraInformation* panel_ = nullptr;
};

TEST_F(CameraInformationTest, CreatesTheConnectionStateAfterItsFirstFrame) {
  EXPECT_EQ(panel_->width(), 490);
  // The call is awaited instead of checked at once because it is expected after the first frame,
  // which needs the event loop to run.
  ASSERT_TRUE(kvtest::waitUntil([&] { return fake_.ensureCalls == 1; }));
}

TEST_F(CameraInformationTest, DropdownHintsAndRefreshButton) {
  EXPECT_EQ(panel_->dropdown()->shownText(), "No cameras found");
  EXPECT_TRUE(panel_->dropdown()->look().isDisabled);
  EXPECT_EQ(panel_->statusSection(), nullptr);

  // The checks follow the setter without a wait, so the panel must have taken over the new state
  // by the time it returns. While loading, the spinner stands in for the refresh button.
  fake_.setDiscovery(CameraDiscoveryState::loading());
  EXPECT_EQ(panel_->dropdown()->shownText(), "Loading cameras...");
  EXPECT_TRUE(panel_->dropdown()->look().isLoading);
  EXPECT_TRUE(panel_->refreshButton()->isHidden());
  EXPECT_TRUE(panel_->refreshSpinner()->isVisible());

  fake_.setCameras(kvtest::cameraEntries(2));
  EXPECT_EQ(panel_->dropdown()->shownText(), "Select Camera");
  EXPECT_FALSE(panel_->dropdown()->look().isDisabled);
  ASSERT_TRUE(panel_->refreshButton()->isVisible());
  EXPECT_EQ(panel_->refreshButton()->toolTip(), "Refresh camera list");
  QTest::mouseClick(panel_->refreshButton(), Qt::LeftButton);
  EXPECT_EQ(fake_.discoverCalls, 1);
}

TEST_F(CameraInformationTest, ACameraNameMegabytesLongIsShownShortened) {
  // Four MiB of filler before the path makes any work on the full text costly. The shortened text
  // must be exactly the maximum length and still end in the device path, which tells cameras
  // apart.
  const std::string entry = "Kovira " + std::string(4 * 1024 * 1024, 'x') + " (/dev/video0)";
  fake_.setCameras({entry, "Cam (/dev/video2)"});
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0)));
  // Renders the panel off screen, so that layout and painting really run with this name.
  panel_->grab();
  EXPECT_EQ(panel_->dropdown()->shownText(), shownCameraName(entry));
  EXPECT_EQ(panel_->dropdown()->shownText().size(), kMaxShownCameraNameChars);
  EXPECT_TRUE(panel_->dropdown()->shownText().endsWith("x (/dev/video0)"));
  // Opens the menu too, so the row of the long name is built as well; the click itself goes to the
  // short second entry. The stored item must already hold the shortened text.
  pick(1);
  EXPECT_EQ(panel_->dropdown()->config().items->at(0).child.text, shownCameraName(entry));
}

TEST_F(CameraInformationTest, StatusOfTheMainCameraAndTheErrorBox) {
  fake_.setCameras(kvtest::cameraEntries(1));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0)));
  ASSERT_NE(panel_->statusSection(), nullptr);
  EXPECT_TRUE(panel_->statusSection()->isExpanded());
  // Fields fill the left column first, and it takes the larger half: six fields split three and
  // three, while the three MIPI fields below split two and one.
  EXPECT_EQ(panel_->statusView()->leftLabels(), (std::vector<QString>{"Format", "USB Speed", "VendorID"}));
  EXPECT_EQ(panel_->statusView()->rightLabels(), (std::vector<QString>{"Resolution", "ProductID", "UID"}));
  EXPECT_EQ(panel_->dropdown()->shownText(), "Camera 0 (/dev/video0)");
  EXPECT_TRUE(panel_->errorBox()->isHidden());

  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::mipiCsi2, std::nullopt)));
  EXPECT_EQ(panel_->statusView()->leftLabels(), (std::vector<QString>{"Format", "Resolution"}));
  EXPECT_EQ(panel_->statusView()->rightLabels(), (std::vector<QString>{"UID"}));

  // An error replaces the status instead of joining it: the section is gone and its pointer is
  // null, while the error box shows the text.
  fake_.setSelected(SelectedCameraState::error("CameraFailure"), "CameraFailure");
  EXPECT_EQ(panel_->statusSection(), nullptr);
  ASSERT_TRUE(panel_->errorBox()->isVisible());
  EXPECT_EQ(panel_->errorLabel()->text(), "CameraFailure");
}

TEST_F(CameraInformationTest, UnpluggedMainCameraClearsTheDropdownValue) {
  fake_.setCameras(kvtest::cameraEntries(2));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0, "/dev/video1")));
  // The dropdown's value is the device path, not the list index, so it can be compared with the
  // paths in a later list.
  EXPECT_EQ(panel_->dropdown()->config().value, std::optional<std::string>("/dev/video1"));
  fake_.setCameras({"Camera 0 (/dev/video0)"});
  EXPECT_FALSE(panel_->dropdown()->config().value.has_value());
  EXPECT_EQ(panel_->dropdown()->shownText(), "Select Camera");
  EXPECT_TRUE(log_.contains("Selected camera /dev/video1 is no longer available, clearing dropdown value"));
  // The status stays until the connection check clears the selection.
  EXPECT_NE(panel_->statusSection(), nullptr);
}

TEST_F(CameraInformationTest, ChoosingAnotherCameraStopsTheOldStreamThenSelects) {
  fake_.setCameras(kvtest::cameraEntries(3));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0, "/dev/video0")));
  fake_.streaming["/dev/video0"] = true;
  pick(2);
  // Waits for both conditions, since a recorded selection alone doesn't show that the panel has
  // finished its own work and left the selecting state.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !fake_.selections.empty() && !panel_->isSelecting(); }));
  EXPECT_EQ(fake_.stopped, std::vector<std::string>{"/dev/video0"});
  EXPECT_EQ(fake_.selections, std::vector<int>{2});
  EXPECT_EQ(fake_.selectedIndex, 2);
  // Compares the whole list of this tag's messages, so an additional line or a changed order fails
  // the test.
  const auto lines = log_.messages("CameraInformation");
  EXPECT_EQ(lines, (std::vector<std::string>{"Camera /dev/video0 is streaming, stopping before selection change",
                                             "Successfully stopped streaming for camera /dev/video0"}));
}

TEST_F(CameraInformationTest, SlowStopShowsTheTimeOutAndTheSelectionStillCompletes) {
  // The gate below holds the stop open, so this 30 ms limit is sure to run out first and the test
  // needn't sit through the normal limit.
  panel_->setSelectionTimeoutMs(30);
  fake_.setCameras(kvtest::cameraEntries(2));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0, "/dev/video0")));
  fake_.streaming["/dev/video0"] = true;
  auto gate = fake_.holdStops();
  pick(1);
  EXPECT_TRUE(panel_->isSelecting());
  // The old camera's name stays in place, with the loading look, until the change has gone
  // through.
  EXPECT_EQ(panel_->dropdown()->shownText(), "Camera 0 (/dev/video0)");
  EXPECT_TRUE(panel_->dropdown()->look().isLoading);
  auto* host = SnackbarService::hostFor(panel_);
  ASSERT_TRUE(kvtest::waitUntil([&] { return host->shownMessage().has_value(); }));
  EXPECT_EQ(host->shownMessage()->message,
            "Camera initialization timed out. Please try again or check hardware connection.");
  EXPECT_EQ(host->shownMessage()->durationMs, 3000);
  EXPECT_EQ(host->shownMessage()->background, QColor(0xFFF44336));
  EXPECT_TRUE(log_.contains("Camera selection timeout: Camera initialization timeout"));
  // The time-out ends the selecting state but doesn't cancel the pending stop. No selection may be
  // recorded while the gate is closed; once it opens, the flow resumes and selects index 1.
  EXPECT_FALSE(panel_->isSelecting());
  EXPECT_TRUE(fake_.selections.empty());
  gate.complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !fake_.selections.empty(); }));
  EXPECT_EQ(fake_.selections, std::vector<int>{1});
}

TEST_F(CameraInformationTest, CameraThatLeavesDuringTheStopIsNotReplacedByAnother) {
  fake_.setCameras(kvtest::cameraEntries(3));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0, "/dev/video0")));
  fake_.streaming["/dev/video0"] = true;
  auto gate = fake_.holdStops();
  pick(1);
  // /dev/video1 goes while the old stream stops; index 1 now names another camera.
  fake_.setCameras({"Camera 0 (/dev/video0)", "Camera 2 (/dev/video2)"});
  // The user picked /dev/video1 at index 1, but that index now belongs to /dev/video2. The path
  // has to be looked up again after the stop; using the old index would start a camera nobody
  // chose.
  gate.complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !panel_->isSelecting(); }));
  EXPECT_TRUE(fake_.selections.empty());
  EXPECT_FALSE(fake_.selectedIndex.has_value());
  EXPECT_TRUE(log_.contains("Camera selection failed: Device path /dev/video1 not found in available devices"));
}

TEST_F(CameraInformationTest, CameraAtAnotherIndexAfterTheStopIsSelectedByItsNewIndex) {
  fake_.setCameras(kvtest::cameraEntries(3));
  fake_.setSelected(SelectedCameraState::data(camera(KyCameraInterfaceType::usb, 0, "/dev/video0")));
  fake_.streaming["/dev/video0"] = true;
  auto gate = fake_.holdStops();
  pick(2);
  // /dev/video2 moves from index 2 to index 1 because /dev/video1 is gone. The old index would lie
  // past the end of the two remaining entries, so the selection must arrive as 1.
  fake_.setCameras({"Camera 0 (/dev/video0)", "Camera 2 (/dev/video2)"});
  gate.complete();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !fake_.selections.empty(); }));
  EXPECT_EQ(fake_.selections, std::vector<int>{1});
}

TEST_F(CameraInformationTest, PathMissingFromTheListIsLoggedAndNothingStarts) {
  // Calls the handler directly, because a click can't produce a path that has no row in the menu.
  kvtest::run(panel_->handleCameraSelectionByDevicePath("/dev/video7", kvtest::cameraEntries(2)));
  EXPECT_FALSE(panel_->isSelecting());
  EXPECT_TRUE(fake_.selections.empty());
  EXPECT_TRUE(log_.contains("Camera selection failed: Device path /dev/video7 not found in available devices"));
}

}  // namespace
}  // namespace kv
