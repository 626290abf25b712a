// The Control Mode title bar and a property slider in the whole application: the real start-up and
// views over the simulated cameras, HOME in a temporary folder. One run per process.

#include <gtest/gtest.h>

#include <QLineEdit>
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
#include "features/camera_management/data/services/camera_stream_manager.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/camera_management/presentation/widgets/camera_selection_button.h"
#include "features/camera_management/presentation/widgets/camera_selection_dialog.h"
#include "features/camera_management/presentation/widgets/control_mode_toggle.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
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

constexpr const char* kEhdrCamera = "/dev/video0";

class ControlModeHeaderTest : public kvtest::AppTestFixture {
 protected:
  void TearDown() override {
    kvtest::SimControl::instance().clearFaults();
    AppTestFixture::TearDown();
  }
  LayoutSection* controlModeSection() const {
    for (auto* section : window->findChildren<LayoutSection*>()) {
      if (section->section() == SectionType::controlMode && section->isVisible()) return section;
    }
    return nullptr;
  }
  static std::vector<int> idsOf(const std::string& method) {
    std::vector<int> ids;
    for (const auto& call : kvtest::SimControl::instance().callsOf(method)) ids.push_back(call.at(1).get<int>());
    return ids;
  }
  // True once the switch shows `objectName`, the panel of that mode has its property holders and
  // none of the camera's holders is still reading: no read of an earlier step is on its way.
  static bool propertiesSettled(ControlModeToggle* toggle, const QString& objectName) {
    if (toggle->button()->objectName() != objectName) return false;
    auto camera = ProviderContainer::root().read(selectedCameraProvider)->camera();
    if (!camera) return false;
    std::vector<PropertyKey> keys;
    for (auto type : uvcAllProperties()) keys.push_back(uvcKey(*camera, type));
    for (auto type : allIspPropertyTypes()) keys.push_back(ispKey(*camera, type));
    bool shownModeBuilt = false;
    for (const PropertyKey& key : keys) {
      if (!ProviderContainer::root().exists(propertyProvider(key))) continue;
      if (ProviderContainer::root().read(propertyProvider(key))->state().isLoading) return false;
      if (key.isUvc() == (camera->controlMode() == ControlMode::uvc)) shownModeBuilt = true;
    }
    return shownModeBuilt;
  }
  // Clicks "Default" and waits for the message it shows.
  QString clickDefault(ControlModeDefaultButton* button) {
    SnackbarHost* host = SnackbarService::hostFor(button);
    kvtest::waitUntil([&] { return !host->shownMessage().has_value(); }, 20000);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !button->isResetting() && host->shownMessage().has_value(); }, 20000));
    return host->shownMessage() ? host->shownMessage()->message : QString();
  }

  // Starts the application and chooses the eHDR camera in the selection dialog.
  void startWithEhdrCamera() {
    start();
    if (HasFatalFailure()) return;
    chooseCamera(kEhdrCamera);
  }
};

TEST_F(ControlModeHeaderTest, SwitchAndDefaultReachTheSimulatedCamera) {
  auto& sim = kvtest::SimControl::instance();
  start();
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  CameraSelectionDialog* dialog = openSelectionDialog();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->areaContent() == "grid"; }, 10000));
  CameraSelectionButton* ehdr = nullptr;
  for (auto* button : dialog->findChildren<CameraSelectionButton*>()) {
    if (button->isVisible() && button->cameraId() == kEhdrCamera) ehdr = button;
  }
  ASSERT_NE(ehdr, nullptr);
  QTest::mouseClick(ehdr, Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() == nullptr; }, 10000));

  // The title bar: the switch at "ISP" and an enabled "Default" once the camera is ready.
  LayoutSection* section = controlModeSection();
  ASSERT_NE(section, nullptr);
  auto* toggle = section->extras()->findChild<ControlModeToggle*>();
  auto* reset = section->extras()->findChild<ControlModeDefaultButton*>();
  ASSERT_NE(toggle, nullptr);
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(kvtest::waitUntil([&] { return reset->button()->isButtonEnabled(); }, 10000));
  ASSERT_TRUE(toggle->isSwitchShown());
  EXPECT_EQ(toggle->button()->objectName(), "control_mode_isp");
  EXPECT_EQ(toggle->button()->shownSelection(), 1);
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_TRUE(reset->isVisible());
  EXPECT_LT(toggle->mapTo(section, QPoint(0, 0)).x(), reset->mapTo(section, QPoint(0, 0)).x());

  // "UVC": the mode changes and the switch follows; Default resets the UVC properties.
  QTest::mouseClick(toggle->button()->entry(0), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return propertiesSettled(toggle, "control_mode_uvc"); }, 30000));
  EXPECT_EQ(toggle->button()->shownSelection(), 0);
  auto camera = ProviderContainer::root().read(selectedCameraProvider)->camera();
  ASSERT_TRUE(camera.has_value());
  EXPECT_EQ(camera->controlMode(), ControlMode::uvc);
  sim.clearCallLog();
  EXPECT_EQ(clickDefault(reset), "Reset to default completed");
  EXPECT_EQ(idsOf("setUVCImageProcessing"), (std::vector<int>{7, 14, 9, 1, 3, 4, 5, 0, 8}));
  for (const auto& call : sim.callsOf("setUVCImageProcessing")) EXPECT_EQ(call.at(3), 1);

  // Back to "ISP": the camera's ISP default, then the 25 properties of the eHDR camera re-read.
  QTest::mouseClick(toggle->button()->entry(1), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] { return propertiesSettled(toggle, "control_mode_isp"); }, 30000));
  sim.clearCallLog();
  EXPECT_EQ(clickDefault(reset), "Reset to default completed");
  EXPECT_EQ(sim.callsOf("setISPImageProcessingDefault").size(), 1u);
  std::vector<int> expected;
  for (auto type : IspSectionConfig::getPropertiesForCamera(true)) expected.push_back(value(type));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        std::vector<int> first;
        for (int id : idsOf("getISPImageProcessing")) {
          if (std::find(first.begin(), first.end(), id) == first.end()) first.push_back(id);
        }
        return first == expected;
      },
      30000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return propertiesSettled(toggle, "control_mode_isp"); }, 30000));

  // A refused ISP default is reported in red, and nothing is re-read.
  sim.failOperation("setISPImageProcessingDefault", -1);
  sim.clearCallLog();
  EXPECT_EQ(clickDefault(reset), "Failed to reset: Exception: Failed to set ISP image processing default (code: -1)");
  EXPECT_EQ(SnackbarService::hostFor(reset)->shownMessage()->background, argb(0xFFF44336));
  kvtest::pump(100);
  EXPECT_TRUE(idsOf("getISPImageProcessing").empty());
}

TEST_F(ControlModeHeaderTest, ADraggedSliderValueStaysThroughTheRefreshAfterStreaming) {
  auto& sim = kvtest::SimControl::instance();
  startWithEhdrCamera();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        auto main = ProviderContainer::root().read(selectedCameraProvider)->camera();
        return main && main->isInitialized();
      },
      10000));
  const CameraEntity camera = *ProviderContainer::root().read(selectedCameraProvider)->camera();
  QWidget panel;
  auto* row = UnifiedPropertySlider::isp(camera, IspPropertyType::brightness, true, &panel);
  panel.resize(600, 120);
  panel.show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return row->isRowShown() && row->slider()->isEnabled(); }, 10000));
  QSlider* slider = row->slider();
  const auto xOf = [&](int value) {
    const int handle = 16;
    return handle / 2 +
           QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, slider->width() - handle);
  };
  const int y = slider->height() / 2;
  const int before = slider->value();
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(xOf(before), y));
  for (int step = 1; step <= 20; ++step) QTest::mouseMove(slider, QPoint(xOf(before) + 4 * step, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(xOf(before) + 80, y));
  const int dragged = slider->value();
  ASSERT_GT(dragged, before);
  const int handle = sim.handleOf(kEhdrCamera);
  const auto held = [&] { return sim.cameraState(kEhdrCamera)["isp"]["brightness"]["value"]; };
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const auto writes = sim.callsOf("setISPImageProcessing");
        return !writes.empty() && writes.back() == (json{handle, 0, dragged});
      },
      5000));
  EXPECT_EQ(held(), dragged);

  sim.clearCallLog();
  kvtest::run(CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(ProviderContainer::root(), camera,
                                                                          "CameraPreviewSection"));
  kvtest::pump(50);
  EXPECT_TRUE(sim.callsOf("setISPImageProcessing").empty()) << "the refresh only reads";
  EXPECT_FALSE(sim.callsOf("getISPImageProcessing").empty());
  EXPECT_EQ(slider->value(), dragged);
  EXPECT_EQ(row->valueBox()->text(), QString::number(dragged));
  EXPECT_EQ(held(), dragged);
}

}  // namespace
}  // namespace kv
