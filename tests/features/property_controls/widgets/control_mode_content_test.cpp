// The control mode panel over the real holders and data layer on a fake SDK channel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <set>

#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"
#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "features/property_controls/presentation/widgets/isp_ehdr_sections.h"
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/text_views.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// A section as a line: its kind and title, then what its content shows.
std::string describe(QWidget* section) {
  // qobject_cast gives null for any other class, so the chain tries one section kind after
  // another.
  if (auto* unified = qobject_cast<UnifiedExpandableControlSection*>(section)) {
    std::string line = unified->title().toStdString() + ":";
    if (auto* subtitle = unified->content()->findChild<ElidedLabel*>(QStringLiteral("sectionSubtitle"))) {
      line += " [" + subtitle->text().toStdString() + "]";
    }
    // Sliders are listed before dropdowns wherever they stand in the layout, so this line proves
    // the order within each kind but not between the two.
    for (auto* slider : unified->content()->findChildren<UnifiedPropertySlider*>()) {
      line += " " + displayName(slider->key().type());
    }
    for (auto* dropdown : unified->content()->findChildren<IspEnumDropdown*>()) {
      line += " <" + dropdown->labelText().toStdString() + ">";
    }
    return line;
  }
  if (qobject_cast<IspEhdrExpandableControlSection*>(section)) return "eHDR";
  if (auto* disabled = qobject_cast<IspEhdrDisabledSection*>(section)) {
    return std::string("disabled eHDR") + (disabled->section()->isExpanded() ? " open" : " closed");
  }
  if (qobject_cast<IspExposureExpandableControlSection*>(section)) return "ISP Exposure";
  // An unknown section still yields a line, so it fails the comparison instead of going unnoticed.
  return "?";
}

// Puts the panel in the fixture's window and lets each test steer what the fake camera answers.
// Tests change the values map, publish a camera through the stub, and then look at the panel's
// sections or at the calls the SDK received.
class ControlModeContentTest : public kvtest::PropertyWidgetFixture {
 protected:
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    // The answer is worked out at each call, so a value a test stores later is what the next read
    // returns. Ids without an entry answer 40, and the lookup by count avoids adding one.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return json{{"value", values.count(id) ? values[id] : 40}, {"flag", 0}};
            }));
    sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
    sdk->on("getCurrentGain", FakeChannelHandler::value(8));
  }
  ControlModeContent* show() {
    // The window is the parent and deletes the panel with itself, unless a test deletes it
    // earlier.
    auto* content = new ControlModeContent(window);
    window->resize(700, 2400);
    content->resize(700, 2400);
    window->show();
    return content;
  }
  std::vector<std::string> described(ControlModeContent* content) {
    std::vector<std::string> lines;
    for (QWidget* section : content->sections()) lines.push_back(describe(section));
    return lines;
  }
  int sdkCalls() const { return static_cast<int>(sdk->calls().size()); }
  // The ISP ids read since the last clear.
  std::set<int> ispReads() const {
    std::set<int> ids;
    // A set drops repeats, so this tells which properties were read but not how often.
    for (const auto& call : sdk->callsOf("getISPImageProcessing")) ids.insert(call.arguments.at(1).get<int>());
    return ids;
  }
  bool anyIspHolder() const {
    // The walk relies on the enum values running without gaps from 0 up to ehdrRatioMax. A
    // property numbered above that would not be looked at.
    for (int i = 0; i <= value(IspPropertyType::ehdrRatioMax); ++i) {
      if (container->exists(propertyProvider(ispKey(ispCamera, static_cast<IspPropertyType>(i))))) return true;
    }
    return false;
  }
  UnifiedPropertySlider* sliderOf(ControlModeContent* content, PropertyType type) {
    // Returns the first match, or null if the panel has no slider for the type. The pointer is
    // good only as long as the panel keeps that section.
    for (auto* slider : content->findChildren<UnifiedPropertySlider*>()) {
      if (slider->key().type() == type) return slider;
    }
    return nullptr;
  }

  CameraEntity ispCamera = kvtest::selectedCamera("/dev/video0");
  // Same device path as the ISP camera, so going from one to the other changes the control mode
  // and not the device.
  CameraEntity uvcCamera = kvtest::selectedCamera("/dev/video0", ControlMode::uvc);
  std::map<int, int> values;
};

TEST_F(ControlModeContentTest, LoadingAndErrorShowOnlyTheirRow) {
  // Published before the panel exists, so the panel has to pick up a state that is already there.
  stub->publishLoading();
  ControlModeContent* content = show();
  EXPECT_EQ(content->view(), ControlModeContent::View::loading);
  EXPECT_TRUE(content->sections().empty());
  QStringList texts;
  // Collects every label below the panel, so a leftover from another view would fail the
  // comparison too.
  for (auto* label : content->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, QStringList{"Loading camera information..."});

  stub->publishError("camera went away");
  EXPECT_EQ(content->view(), ControlModeContent::View::error);
  EXPECT_EQ(content->errorText(), "Error: camera went away");
  EXPECT_TRUE(content->sections().empty());
  // A second error in a row must replace the text even though the view itself does not change.
  stub->publishError("another failure");
  EXPECT_EQ(content->errorText(), "Error: another failure");
}

TEST_F(ControlModeContentTest, TheSectionsFollowTheCameraAndItsMode) {
  const std::string adjust = "[Real-time dynamic adjustment]";
  struct Case {
    const char* name;
    std::optional<CameraEntity> camera;
    ControlModeContent::View view;
    std::vector<std::string> sections;
  };
  // Differs from the eHDR camera by its device name, and the panel then shows the disabled eHDR
  // section in place of the real one.
  const CameraEntity plainIsp =
      kvtest::selectedCamera("/dev/video0", ControlMode::isp, KyCameraInterfaceType::usb, "Kovira KV-0230-M");
  const std::vector<Case> cases = {
      {"UVC camera",
       uvcCamera,
       ControlModeContent::View::uvc,
       {"White Balance: CCT", "Exposure: Exposure Gain",
        "Image Adjust: " + adjust + " Contrast Saturation Sharpness Gamma Brightness Hue Backlight Focus Iris"}},
      {"eHDR camera in ISP",
       ispCamera,
       ControlModeContent::View::isp,
       {"White Balance: CCT", "eHDR", "ISP Exposure",
        "Image Adjust: " + adjust +
            " Contrast Saturation Sharpness Denoise Backlight Brightness Mjpg Quality <Filter> <Flick "
            "Mode>",
        "Region of Interest: Zoom Pan Tilt <Flip Mode>"}},
      {"ISP camera without eHDR",
       plainIsp,
       ControlModeContent::View::isp,
       {"White Balance: CCT", "disabled eHDR closed", "ISP Exposure",
        "Image Adjust: " + adjust +
            " Contrast Saturation Sharpness Denoise Backlight Brightness Mjpg Quality <Filter> <Flick "
            "Mode>",
        "Region of Interest: Zoom Pan Tilt <Flip Mode>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.camera);
    ControlModeContent* content = show();
    EXPECT_EQ(content->view(), c.view);
    EXPECT_EQ(described(content), c.sections);
    // Without this the old panel would stay in the window and react to the next row's camera as
    // well.
    delete content;
  }
}

TEST_F(ControlModeContentTest, WithoutACameraThePlaceholdersCallNoCamera) {
  select(std::nullopt);
  ControlModeContent* content = show();
  // The result of the wait is not used, because the checks below fail with the actual view and
  // section count.
  kvtest::waitUntil(
      [&] { return content->view() == ControlModeContent::View::placeholders && content->sections().size() == 3u; });
  EXPECT_EQ(content->view(), ControlModeContent::View::placeholders);
  ASSERT_EQ(content->sections().size(), 3u);
  std::vector<std::string> titles;
  for (QWidget* section : content->sections()) {
    titles.push_back(qobject_cast<UnifiedExpandableControlSection*>(section)->title().toStdString());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"White Balance", "Exposure", "Image Adjust"}));
  const CameraEntity placeholder = ControlModeContent::placeholderCamera();
  EXPECT_EQ(placeholder.deviceName(), "No Camera Selected");
  EXPECT_EQ(placeholder.devicePath(), "/dev/fake");
  EXPECT_FALSE(placeholder.isInitialized());
  // Two toggles for three sections: one section has no mode to switch.
  const auto toggles = content->findChildren<ModeToggleButton*>();
  ASSERT_EQ(toggles.size(), 2);
  for (ModeToggleButton* toggle : toggles) {
    ASSERT_EQ(toggle->entryCount(), 2);
    EXPECT_EQ(toggle->entry(0)->label(), "Auto");
    EXPECT_EQ(toggle->entry(1)->label(), "Manual");
    EXPECT_FALSE(toggle->entry(0)->isIndicatorEnabled());
    // The click is really sent to the disabled entry. The call count below would show it if it got
    // through.
    QTest::mouseClick(toggle->entry(0), Qt::LeftButton);
  }
  // Calls are never cleared in this test, so zero covers building the panel as well as the clicks.
  EXPECT_EQ(sdkCalls(), 0);
}

TEST_F(ControlModeContentTest, AStreamStartKeepsTheSectionsAndAnEditInProgress) {
  select(ispCamera);
  ControlModeContent* content = show();
  UnifiedPropertySlider* contrast = sliderOf(content, IspPropertyType::contrast);
  ASSERT_TRUE(contrast);
  ASSERT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown(); }));
  const std::vector<QWidget*> before = content->sections();
  QLineEdit* box = contrast->valueBox();
  QTest::mouseClick(box, Qt::LeftButton);
  // Selecting first makes the typed digits replace the value in the box instead of being added to
  // it.
  box->selectAll();
  QTest::keyClicks(box, "77");
  ASSERT_TRUE(contrast->isEditing());

  // The stream starts: the camera gets its format, then the panel's properties are read again.
  const int widgetsBefore = static_cast<int>(content->findChildren<QWidget*>().size());
  CameraFields streaming = ispCamera.fields();
  streaming.formatList = {CameraFormatEntity(0, 1920, 1080, 30, KyImageFormat::mjpg)};
  streaming.selectedFormatIndex = 0;
  select(CameraEntity(streaming));
  // Differs from the 40 on display, so the re-read brings a real change that could overwrite the
  // typed 77.
  values[1] = 90;
  kvtest::run(CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, CameraEntity(streaming), "test"));
  kvtest::pump(5);

  // Compares pointers: the sections must be the same objects, not equal-looking new ones.
  EXPECT_EQ(content->sections(), before);
  EXPECT_EQ(sliderOf(content, IspPropertyType::contrast), contrast);
  EXPECT_EQ(box->text(), "77");
  EXPECT_TRUE(contrast->isEditing());
  EXPECT_EQ(static_cast<int>(content->findChildren<QWidget*>().size()), widgetsBefore)
      << "a re-read or a value change makes no widget";
  EXPECT_TRUE(sdk->callsOf("setISPImageProcessing").empty());
  QTest::keyClick(box, Qt::Key_Return);
  // Nothing was sent while typing. Return writes the typed 77 for id 1, not the 90 that was read
  // meanwhile.
  EXPECT_EQ(sdk->callsOf("setISPImageProcessing").back().arguments, (json{7, 1, 77}));
}

TEST_F(ControlModeContentTest, ACameraChosenAgainShowsWhatItHoldsOnceItStreams) {
  select(ispCamera);
  ControlModeContent* content = show();
  UnifiedPropertySlider* contrast = sliderOf(content, IspPropertyType::contrast);
  ASSERT_TRUE(contrast);
  ASSERT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown() && contrast->valueBox()->text() == "40"; }));

  select(kvtest::selectedCamera("/dev/video1"));
  kvtest::pump(5);
  // With 40 seen earlier and 91 now held by the camera, a remembered value can be told from a
  // fresh one.
  values[1] = 91;  // changed on the first camera while the other one was shown
  select(ispCamera);
  CameraFields streaming = ispCamera.fields();
  streaming.formatList = {CameraFormatEntity(0, 1920, 1080, 30, KyImageFormat::mjpg)};
  streaming.selectedFormatIndex = 0;
  select(CameraEntity(streaming));
  kvtest::run(CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(*container, CameraEntity(streaming), "test"));

  // Looked up again because two camera changes may have replaced the sections, and the earlier
  // pointer could then be dangling.
  contrast = sliderOf(content, IspPropertyType::contrast);
  ASSERT_TRUE(contrast);
  EXPECT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown() && contrast->valueBox()->text() == "91"; }))
      << contrast->valueBox()->text().toStdString();
}

TEST_F(ControlModeContentTest, SwitchingToUvcLetsTheIspHoldersGoAndBackReadsThemAfresh) {
  select(ispCamera);
  // Every property of the panel; the exposure limits show only in Auto, and the mode here is Manual.
  std::set<int> expected;
  // Starts from the section configuration instead of a fixed list, so a property added there is
  // expected here too.
  for (IspPropertyType type : IspSectionConfig::getPropertiesForCamera(true)) expected.insert(value(type));
  expected.erase(value(IspPropertyType::exposureMinTime));
  expected.erase(value(IspPropertyType::exposureMaxTime));
  ControlModeContent* content = show();
  kvtest::waitUntil([&] { return ispReads() == expected; });
  ASSERT_EQ(ispReads(), expected);
  // Proves there are holders to lose, without which the check after the switch would pass for
  // nothing.
  ASSERT_TRUE(anyIspHolder());

  select(uvcCamera);
  EXPECT_EQ(content->view(), ControlModeContent::View::uvc);
  // Gives the event loop a turn before asking, so a release that is put off until then has
  // happened.
  kvtest::pump(1);
  EXPECT_FALSE(anyIspHolder());

  // Forgets the reads of the first showing, so the set below holds only those made after coming
  // back.
  sdk->clearCalls();
  values[1] = 91;
  select(ispCamera);
  kvtest::waitUntil([&] { return ispReads() == expected; });
  // Waits on after the sets match, so a late read of a property the panel does not show would
  // still be caught.
  kvtest::pump(20);
  EXPECT_EQ(ispReads(), expected) << "every property the panel shows, read again";
  UnifiedPropertySlider* contrast = sliderOf(content, IspPropertyType::contrast);
  ASSERT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown(); }));
  EXPECT_EQ(contrast->valueBox()->text(), "91");
}

}  // namespace
}  // namespace kv
