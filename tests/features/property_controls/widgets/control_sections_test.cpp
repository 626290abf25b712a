/*
 * Builds single control sections in a real window, over the real property holders and a fake SDK
 * channel, and checks which controls each one holds, in what order and when they are swapped or
 * kept. A test chooses the camera and the answers first, then shows the section and waits for its
 * rows, because property reads finish later. The values map is shared between the test and the
 * fake channel: changing it alters only the next read, so a holder has to be told to read again.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <map>

#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"
#include "features/property_controls/presentation/strategies/property_slider_strategies.h"
#include "features/property_controls/presentation/widgets/exposure_time_control.h"
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"
#include "features/property_controls/presentation/widgets/strategy_mode_toggle.h"
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/presentation/widgets/unit_display_dropdown.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/text_views.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr int kExposureModeId = 5;

// The fixture's container as the root, /dev/video0 as the main camera; ISP reads answer the
// test's values (40 by default).
class ControlSectionsTest : public kvtest::PropertyWidgetFixture {
 protected:
  // The camera is selected here, so a test that builds an ISP section at once already has its main
  // camera.
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(ispCamera);
    // Looks into the map at call time, which lets a test change an answer without registering a
    // new handler.
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              return json{{"value", values.count(id) ? values[id] : 40}, {"flag", 0}};
            }));
    sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
    sdk->on("getCurrentGain", FakeChannelHandler::value(8));
  }
  template <class W>
  W* shown(W* view) {
    // Hands the view to the window, which then owns it. Changing the parent hides a widget, so it
    // has to be shown explicitly afterwards.
    view->setParent(window);
    window->resize(700, 1200);
    view->resize(700, 1200);
    view->show();
    window->show();
    EXPECT_TRUE(kvtest::settle());
    return view;
  }
  // The content column of a section, as names: the subtitle, "toggle", each slider's property,
  // each dropdown's label.
  static std::vector<std::string> contentOf(const BaseExpandableControlSection* section) {
    std::vector<std::string> names;
    QLayout* layout = section->content()->layout();
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* widget = layout->itemAt(i)->widget();
      // Spacers and nested layouts have no widget and are passed over.
      if (!widget) continue;
      if (auto* label = widget->findChild<ElidedLabel*>("sectionSubtitle")) {
        names.push_back("subtitle " + label->text().toStdString());
        // The position is taken relative to the content column, not to the label's own parent. It
        // is meaningful only once the layout has run, so the section must have been shown first.
        EXPECT_EQ(label->mapTo(section->content(), QPoint(0, 0)).x(), 35);
      }
      if (qobject_cast<StrategyModeToggle*>(widget)) names.push_back("toggle");
      if (auto* slider = qobject_cast<UnifiedPropertySlider*>(widget)) {
        names.push_back(displayName(slider->key().type()));
      }
      // The search covers children only, not the item itself, so a dropdown is found when it sits
      // inside a row widget.
      for (auto* dropdown : widget->findChildren<IspEnumDropdown*>())
        names.push_back(dropdown->labelText().toStdString());
    }
    return names;
  }
  // Changes only what the camera will answer. The section learns of it when reread is called
  // afterwards.
  void answerMode(int mode) { values[kExposureModeId] = mode; }
  void reread(IspPropertyType type) {
    // Goes to the same holder the widgets use and runs the read to its end, so the new value has
    // arrived when this returns.
    kvtest::run(container->read(propertyProvider(ispKey(ispCamera, type)))->refreshPropertyOnly());
  }

  CameraEntity ispCamera = kvtest::selectedCamera("/dev/video0");
  CameraEntity uvcCamera = kvtest::selectedCamera("/dev/video0", ControlMode::uvc);
  std::map<int, int> values;
};

TEST_F(ControlSectionsTest, EachSectionShowsItsContentInOrder) {
  using Toggle = std::shared_ptr<const ModeToggleStrategy>;
  using Sliders = std::shared_ptr<const PropertySliderStrategy>;
  struct Case {
    const char* title;
    bool isp;
    Toggle toggle;
    Sliders sliders;
    bool isIspMode;
    bool isImageAdjust;
    bool isRegionOfInterest;
    std::vector<std::string> content;
  };
  const std::string subtitle = "subtitle Real-time dynamic adjustment";
  // The order of names in each row is the order in the layout. Toggle and subtitle exclude each
  // other here: the Image Adjust rows start with a subtitle, and Region of Interest has neither.
  const std::vector<Case> cases = {
      {"White Balance",
       false,
       std::make_shared<UvcModeToggleStrategy>(UvcPropertyType::whiteBalance),
       std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::whiteBalance),
       false,
       false,
       false,
       {"toggle", "CCT"}},
      {"Exposure",
       false,
       std::make_shared<UvcGroupModeToggleStrategy>(UvcPropertyGroup::exposure),
       std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::exposure),
       false,
       false,
       false,
       {"toggle", "Exposure", "Gain"}},
      {"Image Adjust",
       false,
       std::make_shared<NoModeToggleStrategy>(),
       std::make_shared<UvcPropertySliderStrategy>(UvcPropertyGroup::imageAdjust),
       false,
       true,
       false,
       {subtitle, "Contrast", "Saturation", "Sharpness", "Gamma", "Brightness", "Hue", "Backlight", "Focus", "Iris"}},
      {"Image Adjust",
       true,
       std::make_shared<NoModeToggleStrategy>(),
       std::make_shared<IspImageAdjustPropertySliderStrategy>(),
       true,
       true,
       false,
       {subtitle, "Contrast", "Saturation", "Sharpness", "Denoise", "Backlight", "Brightness", "Mjpg Quality", "Filter",
        "Flick Mode"}},
      {"Region of Interest",
       true,
       std::make_shared<NoModeToggleStrategy>(),
       std::make_shared<IspPropertySliderStrategy>(IspPropertyGroup::regionOfInterest),
       true,
       false,
       true,
       {"Zoom", "Pan", "Tilt", "Flip Mode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + (c.isp ? " ISP" : " UVC"));
    const CameraEntity& camera = c.isp ? ispCamera : uvcCamera;
    // Selected before the section is built, so that the main camera and the section's own camera
    // agree on the control mode.
    select(camera);
    // No subtitle is passed, so the text expected for Image Adjust is the section's own default.
    auto* section =
        shown(new UnifiedExpandableControlSection(c.title, camera, c.toggle, c.sliders, c.isIspMode, c.isImageAdjust,
                                                  c.isRegionOfInterest, std::nullopt, !c.isImageAdjust));
    EXPECT_TRUE(section->section()->isExpanded());
    EXPECT_EQ(section->section()->child(), section->content());
    EXPECT_EQ(contentOf(section), c.content);
    // Removes the section from the window so that rows do not pile up on each other.
    delete section;
  }
}

TEST_F(ControlSectionsTest, TheSubtitleCanBeGivenAndTheSlidersGetTheRangeLabelsFlag) {
  // The toggle strategy may be null, and the content then begins with the subtitle.
  auto* section = shown(new UnifiedExpandableControlSection("Image Adjust", ispCamera, nullptr,
                                                            std::make_shared<IspImageAdjustPropertySliderStrategy>(),
                                                            true, true, false, QString("Tuning"), true));
  EXPECT_EQ(section->getSubtitleText(), "Tuning");
  EXPECT_EQ(contentOf(section).front(), "subtitle Tuning");
  auto* first = section->content()->findChildren<UnifiedPropertySlider*>().front();
  // The label is asked for only after the row is shown, since the slider has no range before its
  // property has loaded.
  ASSERT_TRUE(kvtest::waitUntil([&] { return first->isRowShown(); }));
  EXPECT_EQ(first->rangeLabelText(0), "0");
}

TEST_F(ControlSectionsTest, TheExposureSectionFollowsTheExposureMode) {
  // The mode read never completes, which holds the section in its first loading state for as long
  // as the test needs it.
  sdk->on("getISPImageProcessing", FakeChannelHandler::never());
  auto* section = shown(new IspExposureExpandableControlSection(ispCamera));
  kvtest::pump(20);
  EXPECT_EQ(section->content(), IspExposureExpandableControlSection::Content::unitRowOnly);
  EXPECT_NE(section->unitRow(), nullptr);
  EXPECT_EQ(section->section(), nullptr) << "no frame while the mode first loads";

  struct Step {
    int mode;
    IspExposureExpandableControlSection::Content content;
  };
  // Replaces the silent handler before the first reread, which would otherwise wait for an answer
  // that never comes.
  sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
            const int id = args.at(1).get<int>();
            return json{{"value", values.count(id) ? values[id] : 40}, {"flag", 0}};
          }));
  using C = IspExposureExpandableControlSection::Content;
  // Only mode 1 gives the automatic controls. Modes 0, 1 and 2 in turn swap the content there and
  // back, while 7, which is not one of the three choices, keeps the time and gain controls.
  for (const Step& step : {Step{0, C::exposureTimeAndGain}, Step{1, C::automaticExposure},
                           Step{2, C::exposureTimeAndGain}, Step{7, C::exposureTimeAndGain}}) {
    SCOPED_TRACE(step.mode);
    answerMode(step.mode);
    reread(IspPropertyType::exposureMode);
    ASSERT_EQ(section->content(), step.content);
    ASSERT_NE(section->section(), nullptr);
    EXPECT_NE(section->modeToggle(), nullptr);
    const bool automatic = step.content == C::automaticExposure;
    // The accessors give null for controls that are not part of the current content, so each is
    // checked for presence and absence.
    EXPECT_EQ(section->unitRow() != nullptr, automatic);
    EXPECT_EQ(section->rangeSlider() != nullptr, automatic);
    EXPECT_EQ(section->exposureTimeControl() != nullptr, !automatic);
    EXPECT_EQ(section->gainSlider() != nullptr, !automatic);
    // One set of controls at a time.
    EXPECT_EQ(section->findChildren<UnitDisplayDropdown*>().size(), automatic ? 1u : 0u);
    // Counts through the widget tree, so controls left behind by the previous step are found even
    // if the accessors no longer return them.
    EXPECT_EQ(section->findChildren<ExposureTimeControl*>().size(), automatic ? 0u : 1u);
    if (!automatic) {
      // The gain has its own read, which may still be running when the mode has already arrived.
      ASSERT_TRUE(kvtest::waitUntil([&] { return section->gainSlider()->isRowShown(); }));
      EXPECT_EQ(section->gainSlider()->key(), ispKey(ispCamera, IspPropertyType::exposureGain));
      EXPECT_EQ(section->gainSlider()->rangeLabelText(1), "Default: 50");
    }
    auto* toggle = qobject_cast<StrategyModeToggle*>(section->modeToggle());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->button()->config().labels, (std::vector<QString>{"Auto", "AGC", "Manual"}));
  }
}

TEST_F(ControlSectionsTest, AStreamStartKeepsTheWidgetsAndTheTextBeingTyped) {
  // Set before the section is built, so its first read already leads to the time and gain
  // controls.
  answerMode(0);
  auto* exposure = shown(new IspExposureExpandableControlSection(ispCamera));
  auto* adjust = shown(new UnifiedExpandableControlSection(
      "Image Adjust", ispCamera, std::make_shared<NoModeToggleStrategy>(),
      std::make_shared<IspImageAdjustPropertySliderStrategy>(), true, true, false, std::nullopt, false));
  // Both views have the same size and start at the window's origin, so the second is moved down.
  adjust->move(0, 400);
  window->activateWindow();
  // A widget has keyboard focus only in an active window, so the focus checks below depend on
  // this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return exposure->content() == IspExposureExpandableControlSection::Content::exposureTimeAndGain; }));
  auto* contrast = adjust->content()->findChildren<UnifiedPropertySlider*>().front();
  ASSERT_TRUE(kvtest::waitUntil([&] { return contrast->isRowShown() && exposure->gainSlider()->isRowShown(); }));
  // Taken before the edit starts and compared by pointer at the end, so a widget replaced by an
  // identical one counts as a difference.
  const QList<QWidget*> before = window->findChildren<QWidget*>();

  QLineEdit* box = contrast->valueBox();
  QTest::mouseClick(box, Qt::LeftButton);
  box->selectAll();
  QTest::keyClicks(box, "77");
  ASSERT_TRUE(box->hasFocus());

  // The stream start: the camera value changes, then every shown property is read again.
  CameraEntity streaming = ispCamera.copyWith({.selectedFormatIndex = 2});
  select(streaming);
  // Contrast was 40, so the re-read carries a different number that must not reach the box while
  // 77 is being typed.
  values[1] = 60;
  std::vector<QCoro::Task<>> reads;
  for (IspPropertyType type : {IspPropertyType::exposureMode, IspPropertyType::exposureTime,
                               IspPropertyType::exposureGain, IspPropertyType::contrast, IspPropertyType::saturation}) {
    // A QCoro task starts running when it is called, so all five reads are under way together
    // before any is waited for.
    reads.push_back(container->read(propertyProvider(ispKey(ispCamera, type)))->refreshPropertyOnly());
  }
  // While the reads run, the rows stay as they are.
  EXPECT_TRUE(contrast->isRowShown());
  // Tasks can be moved but not copied, so each is handed over to run, which sees it through to the
  // end.
  for (auto& read : reads) kvtest::run(std::move(read));
  EXPECT_EQ(window->findChildren<QWidget*>(), before) << "no widget made or dropped";
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(box->text(), "77");
  // Cleared so that the first write found below is the one caused by Return.
  sdk->clearCalls();
  QTest::keyClick(box, Qt::Key_Return);
  // The write may leave after the key event has been handled, so it is waited for and not checked
  // at once.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !sdk->callsOf("setISPImageProcessing").empty(); }));
  EXPECT_EQ(sdk->callsOf("setISPImageProcessing").front().arguments, (json{7, 1, 77}));
}

}  // namespace
}  // namespace kv
