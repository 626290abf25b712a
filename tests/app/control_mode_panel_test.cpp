// The control mode panel in the whole application: the real start-up and views over the simulated
// cameras, HOME in a temporary folder.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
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
#include "core/utils/app_logger.h"
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/control_mode_toggle.h"
#include "features/camera_preview/presentation/widgets/camera_preview_section.h"
#include "features/camera_preview/presentation/widgets/camera_texture_widget.h"
#include "features/camera_preview/presentation/widgets/fps_display.h"
#include "features/camera_preview/presentation/widgets/streaming_overlay_button.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "features/property_controls/presentation/widgets/strategy_mode_toggle.h"
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/layout/control_mode_default_button.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/window/frameless_main_window.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/sim_control.h"

namespace kv {
namespace {

// Drives the Control Mode column with real mouse and key events and checks each result in the
// widgets, in the simulator's call log and in the camera state the simulator holds. Both tests
// enter through startWithEhdrCameraInIsp(), which leaves the application running with the camera
// chosen and its ISP controls on show. Camera answers reach the widgets through the event loop, so
// steps wait on a condition before the next one acts. The simulator and its log are shared by the
// whole process, so the log is cleared before a step whose exact calls are compared.
constexpr const char* kPanelEhdrCamera = "/dev/video0";

// The helpers report trouble in two ways: a fatal failure inside start() or chooseCamera() leaves
// only that function, so callers ask HasFatalFailure(), while a widget that is not found comes
// back as nullptr for the test to assert on.
class ControlModePanelTest : public kvtest::AppTestFixture {
 protected:
  void TearDown() override {
    // The simulator instance outlives the test, so its faults are cleared here, before the base
    // class takes the application down, and neither that teardown nor a later test meets them.
    kvtest::SimControl::instance().clearFaults();
    AppTestFixture::TearDown();
  }

  // Starts the application and chooses the eHDR camera in the selection dialog.
  void startWithEhdrCamera() {
    start(QSize(1600, 1000));
    // Without this return, chooseCamera() would run on an application that did not start.
    if (HasFatalFailure()) return;
    chooseCamera(kPanelEhdrCamera);
  }
  // The same, up to the Control Mode section showing the camera's ISP controls.
  ControlModeContent* startWithEhdrCameraInIsp() {
    startWithEhdrCamera();
    if (HasFatalFailure()) return nullptr;
    LayoutSection* section = controlModeSection();
    if (!section) {
      // ADD_FAILURE() and not ASSERT_*, because gtest's fatal assertions need a function that
      // returns void.
      ADD_FAILURE() << "no Control Mode section";
      return nullptr;
    }
    auto* content = section->findChild<ControlModeContent*>();
    // The section can be there before the camera's controls are, so finding it is not enough and
    // the view is awaited too. If content is null, the || stops before the lambda can dereference
    // it.
    if (!content || !kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::isp; }, 10000)) {
      ADD_FAILURE() << "the Control Mode section does not show the ISP controls";
      return nullptr;
    }
    return content;
  }
  // Searches afresh on each call, so no pointer to a section is kept between steps. A hidden
  // section does not count, and the result is null if none is visible.
  LayoutSection* controlModeSection() const {
    for (auto* section : window->findChildren<LayoutSection*>()) {
      if (section->section() == SectionType::controlMode && section->isVisible()) return section;
    }
    return nullptr;
  }
  // Keeps the order of content->sections(), so one comparison checks number, order and kind of the
  // sections. A section of another type than the unified one is named by its Qt class name,
  // namespace included.
  std::vector<std::string> titles(ControlModeContent* content) const {
    std::vector<std::string> out;
    for (QWidget* section : content->sections()) {
      auto* unified = qobject_cast<UnifiedExpandableControlSection*>(section);
      out.push_back(unified ? unified->title().toStdString() : section->metaObject()->className());
    }
    return out;
  }
  // Takes an ISP or a UVC property type, since both convert to PropertyType. Hidden and disabled
  // rows are found as well, so a caller that wants to drag or type waits for isRowShown() and
  // isEnabled() first.
  static UnifiedPropertySlider* sliderOf(ControlModeContent* content, PropertyType type) {
    for (auto* slider : content->findChildren<UnifiedPropertySlider*>()) {
      if (slider->key().type() == type) return slider;
    }
    return nullptr;
  }
  // Drags the slider's handle 80 px to the right with the mouse; gives the value it shows then.
  static int dragRight(QSlider* slider) {
    // The centre of a 16 px handle travels from 8 px to width - 8 px. With a range of 0 to 100, a
    // width of 216 and the value 50, the position is 8 + 100 = 108.
    const auto xOf = [&](int value) {
      const int handle = 16;
      return handle / 2 +
             QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, slider->width() - handle);
    };
    const int y = slider->height() / 2;
    const int from = xOf(slider->value());
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(from, y));
    // Twenty moves of 4 px end at from + 80, just where the button is released, so the release
    // itself moves nothing further.
    for (int step = 1; step <= 20; ++step) QTest::mouseMove(slider, QPoint(from + 4 * step, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(from + 80, y));
    // Read back from the slider and not computed, so the caller compares the camera with what the
    // user would see.
    return slider->value();
  }
  // Gives a null json when the method was not called yet; that equals no argument array, so a wait
  // on it simply goes on. Only the newest call counts, because a drag can write several values on
  // its way.
  static json lastWrite(const std::string& method) {
    const auto calls = kvtest::SimControl::instance().callsOf(method);
    return calls.empty() ? json() : calls.back();
  }
};

// One continuous session: each step starts from the state the step before it left, so steps cannot
// be reordered or dropped on their own.
TEST_F(ControlModePanelTest, ThePanelDrivesTheSimulatedCameraThroughModesStreamingAndUnplugging) {
  auto& sim = kvtest::SimControl::instance();
  ControlModeContent* content = startWithEhdrCameraInIsp();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(titles(content), (std::vector<std::string>{"White Balance", "kv::IspEhdrExpandableControlSection",
                                                       "kv::IspExposureExpandableControlSection", "Image Adjust",
                                                       "Region of Interest"}));
  // First element of the argument arrays compared below. The test counts on it staying the same
  // through the stream start and the change to UVC.
  const int handle = sim.handleOf(kPanelEhdrCamera);

  // Brightness dragged with the mouse: the simulator holds the value.
  UnifiedPropertySlider* brightness = sliderOf(content, IspPropertyType::brightness);
  ASSERT_NE(brightness, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return brightness->isRowShown() && brightness->slider()->isEnabled(); }, 10000));
  const int dragged = dragRight(brightness->slider());
  // Asks the simulator anew at each call, so the same lambda serves before and after the stream
  // start.
  const auto held = [&] { return sim.cameraState(kPanelEhdrCamera)["isp"]["brightness"]["value"]; };
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // An ISP write is logged as an array of handle, property number and value; brightness goes
        // out as number 0.
        return lastWrite("setISPImageProcessing") == (json{handle, 0, dragged});
      },
      5000));
  EXPECT_EQ(held(), dragged);

  // Play: after the refresh (25 ISP reads) slider, box and simulator still hold it.
  kvtest::pump(50);
  // The short pump lets late work of the drag run out first, so the reads counted below begin with
  // the click on Play.
  sim.clearCallLog();
  CameraPreviewSection* preview = nullptr;
  for (auto* widget : window->findChildren<CameraPreviewSection*>()) {
    if (widget->isVisible()) preview = widget;
  }
  ASSERT_NE(preview, nullptr);
  // The overlay button has several kinds, so the click has to wait until it stands for play.
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->overlayButton()->kind() == OverlayButtonKind::play; }, 10000));
  QTest::mouseClick(preview->overlayButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return preview->fpsDisplay()->text().startsWith("FPS: "); }, 15000));
  // A lower bound, so further reads do no harm. The pump after it gives the answers time to reach
  // the widgets; checked too early, the slider would match merely because the refresh had not
  // touched it yet.
  ASSERT_TRUE(kvtest::waitUntil([&] { return sim.callsOf("getISPImageProcessing").size() >= 25u; }, 10000));
  kvtest::pump(100);
  // Compares addresses: if the refresh rebuilt the row, the old pointer, which the next checks
  // use, would no longer be the row on screen.
  EXPECT_EQ(sliderOf(content, IspPropertyType::brightness), brightness) << "the stream start keeps the row";
  EXPECT_EQ(brightness->slider()->value(), dragged);
  EXPECT_EQ(brightness->valueBox()->text(), QString::number(dragged));
  EXPECT_EQ(held(), dragged);

  // Flick Mode "50Hz".
  IspEnumDropdown* flicker = nullptr;
  for (auto* dropdown : content->findChildren<IspEnumDropdown*>()) {
    // The same widget class serves several settings, so the label tells them apart.
    if (dropdown->labelText() == "Flick Mode") flicker = dropdown;
  }
  ASSERT_NE(flicker, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return flicker->dropdown()->canOpen(); }, 5000));
  QTest::mouseClick(flicker->dropdown(), Qt::LeftButton);
  ASSERT_TRUE(flicker->dropdown()->isMenuOpen());
  // Rows count from 0, so this is the second entry, and the value written for it is 1 as well.
  QTest::mouseClick(flicker->dropdown()->menu()->row(1), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return lastWrite("setISPImageProcessing") == (json{handle, 19, 1}); }, 5000));

  // The header's "UVC": the three UVC sections.
  auto* toggle = controlModeSection()->extras()->findChild<ControlModeToggle*>();
  ASSERT_NE(toggle, nullptr);
  // Entry 0 is the UVC side. The ControlModeContent object stays and only changes its view, but
  // its rows are other ones, so sliders have to be looked up again after this.
  QTest::mouseClick(toggle->button()->entry(0), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::uvc; }, 5000));
  EXPECT_EQ(titles(content), (std::vector<std::string>{"White Balance", "Exposure", "Image Adjust"}));

  // Contrast's box and Enter.
  UnifiedPropertySlider* contrast = sliderOf(content, UvcPropertyType::contrast);
  ASSERT_NE(contrast, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown() && contrast->slider()->isEnabled(); }, 10000));
  // Relative to the camera's own minimum, so the number lies in range and goes out unclamped as
  // long as the range spans at least 3.
  const int typed = contrast->slider()->minimum() + 3;
  QLineEdit* box = contrast->valueBox();
  QTest::mouseClick(box, Qt::LeftButton);
  // Selecting everything makes the typed digits replace the old number; otherwise they would be
  // inserted into it.
  box->selectAll();
  QTest::keyClicks(box, QString::number(typed));
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // A UVC write logs four values where an ISP write logs three; contrast is number 1 here.
        return lastWrite("setUVCImageProcessing") == (json{handle, 1, typed, 0});
      },
      5000));

  // Typed without Enter: a click on the live picture, which takes no focus, writes it once.
  sim.clearCallLog();
  QTest::mouseClick(box, Qt::LeftButton);
  box->selectAll();
  QTest::keyClicks(box, "99999");
  // 99999 lies above the range, so leaving the box has to clamp it: with a maximum of 95, both the
  // write and the box would show 95.
  const int clamped = contrast->slider()->maximum();
  QWidget* picture = preview->textureWidget();
  // Sent to the native window and not to the picture widget, so Qt itself finds the widget under
  // the pointer as it does for a real click. mapTo() turns the point into window coordinates for
  // that.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    picture->mapTo(window, QPoint(picture->width() / 4, picture->height() / 4)));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !sim.callsOf("setUVCImageProcessing").empty(); }, 5000));
  // The wait ends at the first write; this extra time lets a second one show up, which the
  // comparison with exactly one call would then catch.
  kvtest::pump(50);
  EXPECT_EQ(sim.callsOf("setUVCImageProcessing"), (std::vector<json>{{handle, 1, clamped, 0}}));
  EXPECT_EQ(box->text(), QString::number(clamped));

  // Default brings the defaults into the sliders.
  auto* reset = controlModeSection()->extras()->findChild<ControlModeDefaultButton*>();
  ASSERT_NE(reset, nullptr);
  // Reads the state of the currently selected camera at each call, so a wait that uses it follows
  // a default that changes meanwhile. A camera must be selected, as the optional is dereferenced.
  const auto defaultOf = [&](UvcPropertyType type) {
    const CameraEntity camera = *ProviderContainer::root().read(selectedCameraProvider)->camera();
    return ProviderContainer::root().read(unifiedPropertyStateProvider(uvcKey(camera, type)))->defaultValue();
  };
  const int contrastDefault = defaultOf(UvcPropertyType::contrast);
  ASSERT_NE(contrastDefault, typed);
  QTest::mouseClick(reset->button(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return box->text() == QString::number(contrastDefault); }, 10000));
  EXPECT_EQ(contrast->slider()->value(), contrastDefault);
  UnifiedPropertySlider* saturation = sliderOf(content, UvcPropertyType::saturation);
  // Saturation was not edited in this test, yet it too has to end at its own default.
  ASSERT_TRUE(kvtest::waitUntil([&] { return saturation->slider()->value() == defaultOf(UvcPropertyType::saturation); },
                                10000));

  // Unplugging the camera brings the placeholders back.
  ASSERT_TRUE(sim.unplug(kPanelEhdrCamera));
  // The view has to be asked, because the placeholders carry the same three titles as the UVC view
  // and the titles alone could not tell them apart.
  ASSERT_TRUE(kvtest::waitUntil([&] { return content->view() == ControlModeContent::View::placeholders; }, 15000));
  EXPECT_EQ(titles(content), (std::vector<std::string>{"White Balance", "Exposure", "Image Adjust"}));
}

// In Auto no view shows the gain, so the first switch to Manual finds no holder of it yet.
TEST_F(ControlModePanelTest, TheFirstSwitchToManualKeepsTheExposureAndTheClampedGain) {
  auto& sim = kvtest::SimControl::instance();
  ControlModeContent* content = startWithEhdrCameraInIsp();
  ASSERT_NE(content, nullptr);
  auto* exposure = content->findChild<IspExposureExpandableControlSection*>();
  ASSERT_NE(exposure, nullptr);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        auto* toggle = qobject_cast<StrategyModeToggle*>(exposure->modeToggle());
        // The toggle is fetched again at each poll, and a null or different widget just keeps the
        // wait going. It must also be enabled, or the click below would do nothing.
        return exposure->content() == IspExposureExpandableControlSection::Content::automaticExposure && toggle &&
               toggle->button()->config().isEnabled;
      },
      10000));
  // Holds the test's premise: with no gain row, the switch has to get the gain by itself.
  EXPECT_EQ(exposure->gainSlider(), nullptr);
  const int handle = sim.handleOf(kPanelEhdrCamera);

  sim.clearCallLog();
  auto* toggle = qobject_cast<StrategyModeToggle*>(exposure->modeToggle());
  // Entry 2, the third one, is Manual. The log was cleared just before, so it holds the writes of
  // this switch from the first on.
  QTest::mouseClick(toggle->button()->entry(2), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        // Searches the whole log for the mode write, property 5 with value 0, so a write that came
        // after it would not hide it.
        for (const json& args : sim.callsOf("setISPImageProcessing")) {
          if (args == (json{handle, 5, 0})) return true;
        }
        return false;
      },
      10000));
  // The values the camera reported, as the switch logged them before its writes.
  AppLogger::instance().flush();
  // Depends on the wording of the switch's log line: if that text changes, this pattern has to
  // change with it. The flush before it brings the line out before the log is read.
  const QRegularExpressionMatch reported =
      QRegularExpression(R"(Current values - Exposure: (\d+), Gain: (\d+))").match(logText());
  ASSERT_TRUE(reported.hasMatch());
  const int reportedExposure = reported.captured(1).toInt();
  // The gain is kept within 1 to 64: a reported 0 becomes 1, 100 becomes 64 and 20 stays 20.
  const int preservedGain = std::clamp(reported.captured(2).toInt(), 1, 64);
  // The order counts: exposure (6) and gain (9) go out before the mode (5), so the camera already
  // has both values when it turns to manual. Any extra write fails this too.
  EXPECT_EQ(sim.callsOf("setISPImageProcessing"),
            (std::vector<json>{{handle, 6, reportedExposure}, {handle, 9, preservedGain}, {handle, 5, 0}}));

  // The gain slider follows the gain's own mode, which the camera now reports as manual.
  ASSERT_EQ(exposure->content(), IspExposureExpandableControlSection::Content::exposureTimeAndGain);
  // The row was absent in Auto, so it can be fetched only after the switch.
  UnifiedPropertySlider* gain = exposure->gainSlider();
  ASSERT_NE(gain, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return gain->isRowShown() && gain->slider()->isEnabled(); }, 10000))
      << gain->valueBox()->text().toStdString();
  EXPECT_EQ(gain->slider()->value(), preservedGain);
  EXPECT_EQ(gain->valueBox()->text(), QString::number(preservedGain));
  EXPECT_EQ(sim.cameraState(kPanelEhdrCamera)["isp"]["exposureGain"]["value"], preservedGain);
}

}  // namespace
}  // namespace kv
