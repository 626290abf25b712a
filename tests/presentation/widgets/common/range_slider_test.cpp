#include <gtest/gtest.h>

#include <QTest>
#include <utility>
#include <vector>

#include "presentation/widgets/common/range_slider.h"

namespace kv {
namespace {

// A slider 0..100 in steps of 1 whose track spans 200 px, so that 2 px are one step.
class RangeSliderTest : public ::testing::Test {
 protected:
  RangeSlider::Config config(double start, double end, bool withHandler = true) {
    RangeSlider::Config c;
    c.min = 0;
    c.max = 100;
    c.start = start;
    c.end = end;
    c.step = 1;
    c.accessibleName = "Exposure time range slider";
    c.accessibleDescription = "Adjust minimum and maximum exposure time values";
    if (withHandler) c.onChanged = [this](double s, double e) { moves.emplace_back(s, e); };
    return c;
  }
  RangeSlider* show(RangeSlider::Config c) {
    auto* slider = new RangeSlider(std::move(c), &window);
    slider->setGeometry(0, 0, 200 + 2 * RangeSlider::kTrackInset, RangeSlider::kHeight);
    window.resize(300, 100);
    window.show();
    return slider;
  }
  static QPoint at(RangeSlider* slider, double value) {
    return {static_cast<int>(std::lround(slider->positionOf(value))), RangeSlider::kHeight / 2};
  }
  static void drag(RangeSlider* slider, QPoint from, const std::vector<QPoint>& path) {
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    for (QPoint point : path) QTest::mouseMove(slider, point);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, path.empty() ? from : path.back());
  }

  std::vector<std::pair<double, double>> moves;
  QWidget window;
};

TEST_F(RangeSliderTest, OnlyThePressedThumbMovesAndEveryMoveIsReported) {
  RangeSlider* slider = show(config(20, 60));
  EXPECT_EQ(slider->accessibleName(), "Exposure time range slider");
  EXPECT_EQ(slider->accessibleDescription(), "Adjust minimum and maximum exposure time values");
  drag(slider, at(slider, 20), {at(slider, 25), at(slider, 30), at(slider, 30)});
  EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{25, 60}, {30, 60}})) << "an unchanged position is quiet";

  moves.clear();
  drag(slider, at(slider, 60), {at(slider, 80), at(slider, 100) + QPoint(50, 0)});
  EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{30, 80}, {30, 100}})) << "clamped to the maximum";

  // The start thumb stops at the end thumb, and the end one at the start one.
  moves.clear();
  drag(slider, at(slider, 30), {at(slider, 120)});
  EXPECT_EQ(moves.back(), (std::pair<double, double>{100, 100}));
}

TEST_F(RangeSliderTest, OverlappingThumbsFollowTheFirstMove) {
  RangeSlider* slider = show(config(50, 50));
  drag(slider, at(slider, 50), {at(slider, 40)});
  EXPECT_EQ(moves.back(), (std::pair<double, double>{40, 50}));
  slider->setConfig(config(50, 50));
  drag(slider, at(slider, 50), {at(slider, 70)});
  EXPECT_EQ(moves.back(), (std::pair<double, double>{50, 70}));
}

TEST_F(RangeSliderTest, APressBesideTheThumbsOrWithoutHandlerMovesNothing) {
  RangeSlider* slider = show(config(20, 60));
  drag(slider, at(slider, 40), {at(slider, 45), at(slider, 10)});
  EXPECT_TRUE(moves.empty());

  slider->setConfig(config(20, 60, false));
  EXPECT_FALSE(slider->isInteractive());
  drag(slider, at(slider, 20), {at(slider, 10)});
  EXPECT_EQ(slider->start(), 20);
  EXPECT_TRUE(moves.empty());
}

TEST_F(RangeSliderTest, ValuesAreSnappedToTheStepAndKeptInOrder) {
  RangeSlider::Config c = config(300, 100);  // reversed and outside: ordered and clamped
  EXPECT_EQ(std::make_pair(RangeSlider(c).start(), RangeSlider(c).end()), (std::pair<double, double>{100, 100}));
  c = config(10, 90);
  c.step = 10;
  RangeSlider* slider = show(c);
  drag(slider, at(slider, 10), {at(slider, 23), at(slider, 26)});
  EXPECT_EQ(moves, (std::vector<std::pair<double, double>>{{20, 90}, {30, 90}}));
}

}  // namespace
}  // namespace kv
