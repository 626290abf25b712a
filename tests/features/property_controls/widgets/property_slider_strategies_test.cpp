/*
 * Covers the strategies that decide which properties a group shows, and the slider views built
 * from them. A strategy lists property types in order, one view is made for each, and a spacer
 * goes between neighbours, so n sliders come back as 2n - 1 widgets with the sliders at even
 * positions. Placeholder sliders are checked for their look and for leaving the SDK alone, the
 * real ones for the property key they are bound to.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QStyle>

#include "features/property_controls/presentation/strategies/property_slider_strategies.h"
#include "features/property_controls/presentation/widgets/disabled_property_slider.h"
#include "features/property_controls/presentation/widgets/unified_property_slider.h"
#include "features/property_controls/property_test_fixture.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

TEST(PropertySliderStrategiesTest, EachStrategyListsItsPropertiesInOrder) {
  // The order matters as well as the content: jpegQuality at the end is also the last slider in
  // the test that builds the views.
  const std::vector<PropertyType> ispImageAdjust = {IspPropertyType::contrast,
                                                    IspPropertyType::saturation,
                                                    IspPropertyType::sharpness,
                                                    IspPropertyType::denoise,
                                                    IspPropertyType::backlightCompensation,
                                                    IspPropertyType::brightness,
                                                    IspPropertyType::jpegQuality};
  EXPECT_EQ(IspImageAdjustPropertySliderStrategy().propertyTypes(), ispImageAdjust);
  const auto uvcExposure = UvcPropertySliderStrategy(UvcPropertyGroup::exposure).propertyTypes();
  EXPECT_EQ(uvcExposure, (std::vector<PropertyType>{UvcPropertyType::exposure, UvcPropertyType::gain}));
  // The placeholder strategy lists the same properties as the real one, so both give the same rows
  // for a group.
  EXPECT_EQ(DisabledPropertySliderStrategy(UvcPropertyGroup::exposure).propertyTypes(), uvcExposure);
  EXPECT_TRUE(DisabledPropertySliderStrategy(UvcPropertyGroup::exposure).isPlaceholder());
  EXPECT_FALSE(IspPropertySliderStrategy(IspPropertyGroup::regionOfInterest).isPlaceholder());
}

TEST(PropertySliderStrategiesTest, ViewsAreSpacedTwelveApart) {
  QWidget parent;
  for (size_t count : {0u, 1u, 3u}) {
    std::vector<QWidget*> views;
    for (size_t i = 0; i < count; ++i) views.push_back(new QWidget(&parent));
    const std::vector<QWidget*> spaced = PropertySliderSpacing::apply(views, &parent);
    // The empty list needs its own branch, because 2 * 0 - 1 in an unsigned type would wrap to a
    // huge number.
    ASSERT_EQ(spaced.size(), count == 0 ? 0 : 2 * count - 1);
    for (size_t i = 0; i < spaced.size(); ++i) {
      if (i % 2 == 0) {
        // The given widgets come back themselves, not copies, with fixed-height spacers at the odd
        // positions.
        EXPECT_EQ(spaced[i], views[i / 2]);
      } else {
        EXPECT_EQ(spaced[i]->maximumHeight(), 12);
        EXPECT_EQ(spaced[i]->minimumHeight(), 12);
      }
    }
  }
}

class PropertySliderViewsTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    // The stub is built on the container, which exists only after the base class has been set up.
    stub = std::make_unique<kvtest::SelectedCameraStub>(*container);
    ProviderContainer::setRoot(container.get());
  }
  // The views live in a window local to the test and are gone before this runs. The stub is
  // released before the base class takes down the container it was built on.
  void TearDown() override {
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
    stub.reset();
    PropertyFixture::TearDown();
  }
  std::unique_ptr<kvtest::SelectedCameraStub> stub;
};

TEST_F(PropertySliderViewsTest, PlaceholdersAreGreyAndNeverTouchTheCamera) {
  QWidget window;
  const std::vector<QWidget*> views =
      DisabledPropertySliderFactory::createSliders(UvcPropertyGroup::exposure, true, &window);
  // Two sliders and the spacer between them, which is why the loop below looks at position 2 * i.
  ASSERT_EQ(views.size(), 3u);
  const std::vector<QString> names = {"Exposure", "Gain"};
  for (size_t i = 0; i < names.size(); ++i) {
    auto* placeholder = qobject_cast<DisabledPropertySlider*>(views[2 * i]);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->nameLabel()->text(), names[i]);
    EXPECT_EQ(placeholder->nameLabel()->textStyle().color, argb(0xFF556069));
    QSlider* slider = placeholder->slider();
    EXPECT_EQ(std::make_pair(slider->minimum(), slider->maximum()), std::make_pair(0, 100));
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(slider->tickInterval(), 25);
    EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(placeholder->valueBox()->text(), "0");
    EXPECT_TRUE(placeholder->valueBox()->isReadOnly());
  }
  window.show();
  // The views are shown and events are processed first, so that a camera call made on showing
  // would be recorded by the time of the check.
  kvtest::pump(20);
  EXPECT_TRUE(sdk->calls().empty());

  // The ticks at 0, 25, 50, 75 and 100 are drawn under the track, grey; none between them.
  QSlider* slider = qobject_cast<DisabledPropertySlider*>(views[0])->slider();
  // A fixed size, because the tick positions below are computed from the width and the height.
  slider->resize(280, 32);
  const QImage image = slider->grab().toImage();
  const int y = slider->height() / 2 + 11;
  const auto tickX = [&](int value) {
    // The track is inset by 8 on both sides. At a width of 280 it spans 264, so 25 lies at 8 + 66
    // = 74 and 50 at 8 + 132 = 140.
    return 8 + QStyle::sliderPositionFromValue(0, 100, value, slider->width() - 16);
  };
  for (int value : {0, 25, 50, 75, 100}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(image.pixelColor(tickX(value), y), argb(0xFF556069));
  }
  // 12 falls near x 40, about halfway between the ticks at 8 and 74.
  EXPECT_NE(image.pixelColor(tickX(12), y), argb(0xFF556069));
}

TEST_F(PropertySliderViewsTest, StrategiesBuildOneSliderPerProperty) {
  QWidget window;
  const CameraEntity camera = kvtest::propertyCamera("/dev/video0", ControlMode::uvc);
  const auto single = UvcPropertySliderFactory::createSliders(camera, UvcPropertyGroup::whiteBalance, true, &window);
  // The white balance group has one property here and therefore no spacer.
  ASSERT_EQ(single.size(), 1u);
  auto* slider = qobject_cast<UnifiedPropertySlider*>(single.front());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->key(), PropertyKey(uvcKey(camera, UvcPropertyType::whiteBalance)));

  const auto isp = IspImageAdjustPropertySliderStrategy().buildPropertySliders(camera, false, &window);
  // Seven properties with six spacers between them.
  ASSERT_EQ(isp.size(), 13u);
  auto* last = qobject_cast<UnifiedPropertySlider*>(isp.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->key(), PropertyKey(ispKey(camera, IspPropertyType::jpegQuality)));
  EXPECT_TRUE(last->rangeLabelText(0).isEmpty()) << "no range labels";
}

}  // namespace
}  // namespace kv
