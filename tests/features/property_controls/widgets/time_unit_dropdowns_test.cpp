/*
 * Tests the time unit that several views share, from its labels and validation to the dropdowns
 * and the row with live values. A choice in one dropdown goes into `timeUnitProvider`, and the
 * other views take their unit from there rather than from each other. The live row combines that
 * unit with the exposure and gain answered by the fake SDK, so its text changes either on a new
 * reading or on a new unit.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/property_controls/presentation/utils/device_path_hash.h"
#include "features/property_controls/presentation/widgets/shared_time_unit_dropdown.h"
#include "features/property_controls/presentation/widgets/unit_display_dropdown.h"
#include "features/property_controls/property_test_fixture.h"
#include "presentation/widgets/common/text_views.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

// The fixture's container as the root that the views read.
class TimeUnitViewsTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    sdk->on("getCurrentExposure", FakeChannelHandler::value(16666));
    sdk->on("getCurrentGain", FakeChannelHandler::value(8));
    // Put in place before a view is created, so that the first read of the provider already gets
    // the fixture's `handles`.
    container->overrideProvider(cameraHandleServiceProvider,
                                [this](Ref&) -> std::shared_ptr<CameraHandleService> { return handles; });
    ProviderContainer::setRoot(container.get());
  }
  void TearDown() override {
    // The views are deleted while the root is still set, since they read their providers through
    // it.
    delete window;
    kvtest::pump(1);
    ProviderContainer::setRoot(nullptr);
    PropertyFixture::TearDown();
  }
  // Rows go by position: 0 is microseconds and 1 is milliseconds.
  static void choose(SharedTimeUnitDropdown* dropdown, int row) {
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->isMenuOpen());
    QTest::mouseClick(dropdown->menu()->row(row), Qt::LeftButton);
  }

  QWidget* window = new QWidget();
};

TEST(TimeUnitTest, UnitsCarryTheirLabelsAndAnInvalidChoiceFallsBackToMicroseconds) {
  EXPECT_EQ(label(TimeUnit::microseconds), QString::fromUtf8("\xC2\xB5s"));
  EXPECT_EQ(label(TimeUnit::milliseconds), "ms");
  struct Case {
    std::optional<TimeUnit> unit;
    TimeUnit result;
    // Null where a valid unit is passed and nothing may be logged.
    const char* logged;
  };
  const std::vector<Case> cases = {
      {TimeUnit::microseconds, TimeUnit::microseconds, nullptr},
      {TimeUnit::milliseconds, TimeUnit::milliseconds, nullptr},
      {std::nullopt, TimeUnit::microseconds, "Invalid selected value null, defaulting to microseconds"},
      {static_cast<TimeUnit>(5), TimeUnit::microseconds,
       "Invalid selected value TimeUnit(5), defaulting to microseconds"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so a message from one case cannot count for the next.
    kvtest::LogCapture log;
    EXPECT_EQ(TimeUnitDropdownHelper::validateSelectedValue(c.unit), c.result);
    EXPECT_EQ(log.messages("TimeUnitShared"),
              c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

TEST(TimeUnitTest, LiveTextInEitherUnit) {
  struct Case {
    RealtimeExposureGainState state;
    TimeUnit unit;
    const char* text;
  };
  // Milliseconds keep three decimals: 16666 gives 16.666 and 500 gives 0.500. Microseconds are
  // written "us" here, unlike the label with the micro sign. In the last case an exposure time is
  // present, but with no gain and an error set the text is still "--".
  const std::vector<Case> cases = {
      {{16666, 8, false, std::nullopt}, TimeUnit::microseconds, "Duration: 16666 us/Gain: 8"},
      {{16666, 8, false, std::nullopt}, TimeUnit::milliseconds, "Duration: 16.666 ms/Gain: 8"},
      {{500, 1, false, std::nullopt}, TimeUnit::milliseconds, "Duration: 0.500 ms/Gain: 1"},
      {{std::nullopt, std::nullopt, true, std::nullopt}, TimeUnit::microseconds, "--"},
      {{16666, std::nullopt, false, "Camera disconnected"}, TimeUnit::milliseconds, "--"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitDisplayDropdown::liveText(c.state, c.unit), c.text);
  // The hash must not vary between runs, because it becomes part of an object name, as the unit
  // row's test expects.
  EXPECT_EQ(devicePathHash("/dev/video0"), "2686004599") << "the same in every run";
}

TEST_F(TimeUnitViewsTest, AUnitChosenInOneDropdownShowsInEveryOther) {
  auto* first = new SharedTimeUnitDropdown("exposure_time_control_1", 75, 45, 90, window);
  auto* second = new SharedTimeUnitDropdown("unit_display_2", 75, 45, 90, window);
  second->move(0, 60);
  window->resize(200, 200);
  window->show();
  // The name is the given id followed by a fixed ending, which keeps several dropdowns in one
  // window apart.
  EXPECT_EQ(first->objectName(), "exposure_time_control_1_time_unit_dropdown");
  EXPECT_EQ(first->size(), QSize(75, 45));
  EXPECT_EQ(first->shownText(), QString::fromUtf8("\xC2\xB5s"));
  EXPECT_EQ(first->menuMaxHeight(), 90);

  choose(first, 1);
  EXPECT_EQ(container->read(timeUnitProvider)->state(), TimeUnit::milliseconds);
  EXPECT_EQ(first->shownText(), "ms");
  // Checked without waiting: the second dropdown has already taken over the unit when the click on
  // the first returns.
  EXPECT_EQ(second->shownText(), "ms");
  // The other direction, so neither dropdown is the leading one.
  choose(second, 0);
  EXPECT_EQ(first->shownText(), QString::fromUtf8("\xC2\xB5s"));
}

TEST_F(TimeUnitViewsTest, UnitRowShowsTheLiveValuesInTheChosenUnit) {
  const CameraEntity camera = kvtest::propertyCamera("/dev/video0");
  sdk->on("getCurrentExposure", FakeChannelHandler::value(16666, 100));
  auto* row = new UnitDisplayDropdown(camera, window);
  window->resize(500, 60);
  window->show();
  // No reading has arrived yet, so the row shows the same text as for an empty state.
  EXPECT_EQ(row->liveLabel()->text(), "--");
  EXPECT_EQ(row->unitLabel()->text(), "Unit");
  EXPECT_EQ(row->unitLabel()->width(), 65);
  // The number is the hash of the camera's path, /dev/video0.
  EXPECT_EQ(row->unitDropdown()->objectName(), "unit_display_2686004599_time_unit_dropdown");
  // QRect's right() is the last column inside the label, hence the extra 1 to get the true gap of
  // 16.
  EXPECT_EQ(row->unitDropdown()->x() - row->unitLabel()->geometry().right() - 1, 16);
  EXPECT_EQ(row->liveLabel()->textStyle().color, argb(0xFFF56323));

  ASSERT_TRUE(kvtest::waitUntil([&] { return row->liveLabel()->text() == "Duration: 16666 us/Gain: 8"; }));
  choose(row->unitDropdown(), 1);
  // Changing the unit only formats the values already present again, so no new reading is awaited.
  EXPECT_EQ(row->liveLabel()->text(), "Duration: 16.666 ms/Gain: 8");
  EXPECT_EQ(sdk->countOf("getISPImageProcessing"), 1) << "the exposure time holder is watched";
}

}  // namespace
}  // namespace kv
