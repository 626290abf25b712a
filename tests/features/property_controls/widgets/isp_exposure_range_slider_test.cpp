/*
 * Drives the exposure range slider by mouse and keyboard against a fake SDK that serves an
 * exposure time, a lower and an upper limit, and one range. A test sets these members, shows the
 * widget and compares the recorded writes as short "id=value" texts. Covered are the messages for
 * unusable data, the rule that the lower limit stays at least one below the upper, and what the
 * two boxes show after a write, a re-read or a refusal. The members must be set before the widget
 * is shown, because that is when it first reads them.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <map>

#include "core/platform/async.h"
#include "features/property_controls/presentation/widgets/isp_exposure_range_slider.h"
#include "features/property_controls/widgets/property_widget_fixture.h"
#include "presentation/widgets/common/range_slider.h"
#include "support/selected_camera_stub.h"

namespace kv {
namespace {

using kvtest::FakeChannelHandler;

constexpr int kIspExposureTimeId = 6;
// The limit ids reappear in the expected writes: "7=500" means that the lower limit was set to
// 500.
constexpr int kMinId = 7;
constexpr int kMaxId = 8;

// Exposure time on 1..10000 with limits 100 and 200, unless a test says otherwise.
class IspExposureRangeSliderTest : public kvtest::PropertyWidgetFixture {
 protected:
  // The base class creates the camera stub that `select` uses, so it has to run first. The answers
  // must be registered before a slider is shown.
  void SetUp() override {
    PropertyWidgetFixture::SetUp();
    select(camera);
    answer();
  }
  void answer() {
    sdk->on("getISPImageProcessing", FakeChannelHandler::computed([this](const json& args) {
              const int id = args.at(1).get<int>();
              // An id without an entry reads as 40. Flag 1 marks a property as automatic, which
              // the slider shows as a read-only box with the text "Auto".
              return json{{"value", values.count(id) ? values[id] : 40}, {"flag", autoIds.count(id) ? 1 : 0}};
            }));
    // The same range answers for whichever property asks, and it is taken from the member at the
    // time of the call.
    sdk->on("getISPImageProcessingRange", FakeChannelHandler::computed([this](const json&) { return range; }));
  }
  // Returns without waiting, for tests in which a status message is expected and the row never
  // appears.
  IspExposureRangeSlider* show() {
    auto* slider = new IspExposureRangeSlider(camera, window);
    window->resize(600, 200);
    slider->resize(600, 120);
    window->show();
    return slider;
  }
  // Waits for the row, for tests that go on to operate the slider or its boxes.
  IspExposureRangeSlider* shownRow() {
    IspExposureRangeSlider* slider = show();
    EXPECT_TRUE(kvtest::waitUntil([&] { return slider->isRowShown(); }));
    return slider;
  }
  std::vector<std::string> writes() const {
    std::vector<std::string> out;
    for (const auto& call : sdk->callsOf("setISPImageProcessing")) {
      out.push_back(std::to_string(call.arguments.at(1).get<int>()) + "=" +
                    std::to_string(call.arguments.at(2).get<int>()));
    }
    return out;
  }
  // Gives the point for `value`, at half the control's height, in window coordinates. `drag` maps
  // it back into the slider.
  static QPoint at(RangeSlider* slider, double value) {
    return slider->mapTo(slider->window(),
                         QPoint(static_cast<int>(std::lround(slider->positionOf(value))), RangeSlider::kHeight / 2));
  }
  // A single move carries the thumb the whole way, so a drag counts as one change: the test with
  // limits 100 and 500 sees exactly one pair of writes.
  void drag(RangeSlider* slider, double from, double to) {
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->mapFrom(window, at(slider, from)));
    QTest::mouseMove(slider, slider->mapFrom(window, at(slider, to)));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->mapFrom(window, at(slider, to)));
  }
  // Selecting all and pressing Backspace empties the box first, so the new text replaces the old
  // one instead of being added to it. Return commits the entry.
  static void type(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  CameraEntity camera = kvtest::selectedCamera("/dev/video0");
  std::map<int, int> values = {{kIspExposureTimeId, 5000}, {kMinId, 100}, {kMaxId, 200}};
  std::set<int> autoIds;
  json range = json{{"min", 1}, {"max", 10000}, {"step", 1}, {"default", 100}};
};

// Checks which message wins when several apply. In the first case the limits 100 and 200 also lie
// outside 10..10, yet the message about the range is the one shown.
TEST_F(IspExposureRangeSliderTest, BadDataGivesItsMessageInOrder) {
  struct Case {
    const char* name;
    json range;
    int lower;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"reversed range", json{{"min", 10}, {"max", 10}, {"step", 1}, {"default", 10}}, 100,
       "Invalid exposure time range configuration"},
      {"step 0", json{{"min", 1}, {"max", 10000}, {"step", 0}, {"default", 10}}, 100,
       "Invalid exposure time range configuration"},
      {"negative limit", json{{"min", 1}, {"max", 10000}, {"step", 1}, {"default", 10}}, -5,
       "Invalid exposure min/max values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    range = c.range;
    values[kMinId] = c.lower;
    IspExposureRangeSlider* slider = show();
    ASSERT_TRUE(kvtest::waitUntil([&] { return slider->statusMessage() == c.message; }));
    EXPECT_FALSE(slider->isRowShown());
    delete slider;
    // With the slider and the subscriptions gone, the container drops the exposure time provider.
    // Waiting for that makes the next case read its own data rather than find the state of the
    // previous one.
    subscriptions.clear();
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return !container->exists(propertyProvider(ispKey(camera, IspPropertyType::exposureTime))); }));
  }
  // The lower limit is still -5 from the last case, but without a range the missing range decides
  // the message.
  sdk->on("getISPImageProcessingRange", FakeChannelHandler::error("1", "no range"));
  IspExposureRangeSlider* slider = show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !slider->isLoadingShown(); }));
  EXPECT_EQ(slider->statusMessage(), "Exposure time range not available");
  EXPECT_TRUE(writes().empty());
}

TEST_F(IspExposureRangeSliderTest, ADragKeepsTheLimitsOneApart) {
  range = json{{"min", 0}, {"max", 1000}, {"step", 1}, {"default", 100}};
  values[kMinId] = 100;
  values[kMaxId] = 500;
  IspExposureRangeSlider* slider = shownRow();
  RangeSlider* control = slider->rangeSlider();
  EXPECT_EQ(control->accessibleName(), "Exposure time range slider");
  EXPECT_EQ(control->accessibleDescription(), "Adjust minimum and maximum exposure time values");
  EXPECT_EQ(std::make_pair(control->start(), control->end()), (std::pair<double, double>{100, 500}));
  drag(control, 100, 700);  // the lower thumb onto the upper one and beyond
  ASSERT_FALSE(writes().empty());
  // The lower thumb is dragged towards 700 but stops at the upper limit, 500. The upper limit
  // gives way by one to 501, and both are written, the lower one first.
  EXPECT_EQ(writes(), (std::vector<std::string>{"7=500", "8=501"}));
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return slider->minBox()->text() == "500" && slider->maxBox()->text() == "501"; }));
}

TEST_F(IspExposureRangeSliderTest, TypedLimitsStayOneApartWithinTheRange) {
  IspExposureRangeSlider* slider = shownRow();
  type(slider->minBox(), "300");
  ASSERT_TRUE(kvtest::waitUntil([&] { return writes().size() == 1; }));
  // 300 is above the upper limit of 200, so the entry becomes 200 - 1 = 199.
  EXPECT_EQ(slider->minBox()->text(), "199");
  // 50 is below the lower limit, now 199, so the entry becomes 199 + 1 = 200. It is written
  // although the upper limit already was 200.
  type(slider->maxBox(), "50");
  ASSERT_TRUE(kvtest::waitUntil([&] { return writes().size() == 2; }));
  EXPECT_EQ(writes(), (std::vector<std::string>{"7=199", "8=200"}));
  EXPECT_EQ(slider->maxBox()->text(), "200");
  // Text that is no number writes nothing, and the box goes back to the last limit.
  type(slider->minBox(), "abc");
  kvtest::pump(20);
  EXPECT_EQ(writes().size(), 2u);
  EXPECT_EQ(slider->minBox()->text(), "199");
}

TEST_F(IspExposureRangeSliderTest, AReReadKeepsTheRowAndTheLimitBeingTyped) {
  IspExposureRangeSlider* slider = shownRow();
  window->activateWindow();
  // A widget reports focus only inside an active window, so the focus check further down depends
  // on this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::mouseClick(slider->minBox(), Qt::LeftButton);
  slider->minBox()->selectAll();
  // Without Return the 150 is still an uncommitted edit, which the re-reads must leave alone.
  QTest::keyClicks(slider->minBox(), "150");
  // Re-reads that are still running.
  sdk->on("getISPImageProcessing", FakeChannelHandler::never());
  for (IspPropertyType type :
       {IspPropertyType::exposureTime, IspPropertyType::exposureMinTime, IspPropertyType::exposureMaxTime}) {
    // Started without waiting for the result, since the handler set above never answers.
    spawn(container->read(propertyProvider(ispKey(camera, type)))->refreshPropertyOnly());
  }
  kvtest::pump(20);
  EXPECT_TRUE(slider->isRowShown());
  EXPECT_TRUE(slider->minBox()->hasFocus());
  EXPECT_EQ(slider->minBox()->text(), "150");
  EXPECT_TRUE(writes().empty());
  QTest::keyClick(slider->minBox(), Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !writes().empty(); }));
  EXPECT_EQ(writes(), std::vector<std::string>{"7=150"});
}

TEST_F(IspExposureRangeSliderTest, ReversedLimitsShowTheWholeRangeAndAutoBoxesStillFollowTheSlider) {
  // A lower limit of 300 above an upper one of 200 is no usable pair. The slider then spans the
  // whole range, 1 to 10000, and must not write that back by itself.
  values[kMinId] = 300;
  values[kMaxId] = 200;
  autoIds = {kMinId};
  IspExposureRangeSlider* slider = shownRow();
  EXPECT_EQ(std::make_pair(slider->rangeSlider()->start(), slider->rangeSlider()->end()),
            (std::pair<double, double>{1, 10000}));
  kvtest::pump(20);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(slider->minBox()->text(), "Auto");
  EXPECT_TRUE(slider->minBox()->isReadOnly());
  EXPECT_FALSE(slider->maxBox()->isReadOnly());
  drag(slider->rangeSlider(), 10000, 5000);
  ASSERT_FALSE(writes().empty());
  // The number of moves that write is left open; an even count shows that the limits went out in
  // pairs, even with the lower one on auto.
  EXPECT_EQ(writes().size() % 2, 0u) << "both limits on every move";
}

TEST_F(IspExposureRangeSliderTest, ARefusedLimitWriteShowsItsFailure) {
  IspExposureRangeSlider* slider = shownRow();
  sdk->on("setISPImageProcessing", FakeChannelHandler::computed([](const json& args) {
            // Only the upper limit is refused, with -1; other writes are answered with 0.
            return args.at(1).get<int>() == kMaxId ? json(-1) : json(0);
          }));
  type(slider->maxBox(), "900");
  ASSERT_TRUE(kvtest::waitUntil([&] { return !slider->failureText().isEmpty(); }));
  // The box returns to the limit still in force instead of keeping the refused 900.
  EXPECT_EQ(slider->maxBox()->text(), "200");
}

}  // namespace
}  // namespace kv
