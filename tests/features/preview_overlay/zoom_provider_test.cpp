/*
 * Checks the zoom notifier, which clamps a requested scale to 1.0 ... 10.0 and logs only real
 * changes, and the state's copyWith, which carries over the fields it is not given.
 */
#include <gtest/gtest.h>

#include "features/preview_overlay/presentation/providers/zoom_provider.h"
#include "support/log_capture.h"

namespace {

TEST(ZoomProviderTest, ScaleIsClampedAndEachChangeLogged) {
  kvtest::LogCapture log;
  kv::ZoomNotifier zoom;
  EXPECT_EQ(zoom.state(), kv::ZoomState{});
  EXPECT_EQ(zoom.state().zoomPercentage(), 100);
  EXPECT_EQ(zoom.state().minScale(), 1.0);
  EXPECT_EQ(zoom.state().maxScale(), 10.0);

  struct Row {
    double given;
    double scale;
    const char* logLine;  // nullptr: no change, no log
  };
  // One notifier runs through the rows, so their order matters: 10.0 counts as unchanged only
  // because 12 was clamped to 10.0 just before, and -3 is logged because it moves 2.345 back to
  // 1.0.
  const Row rows[] = {
      {0.5, 1.0, nullptr},                         // below the bound: stays at 1.0
      {12, 10.0, "Zoom scale updated: 1000%"},     // above: the upper bound
      {10.0, 10.0, nullptr},                       // unchanged
      {2.345, 2.345, "Zoom scale updated: 235%"},  // rounded percentage
      {-3, 1.0, "Zoom scale updated: 100%"},
  };
  for (const Row& row : rows) {
    log.clear();
    zoom.setScale(row.given);
    EXPECT_DOUBLE_EQ(zoom.state().scale, row.scale) << row.given;
    auto lines = log.messages("ZoomProvider");
    if (row.logLine) {
      ASSERT_EQ(lines.size(), 1u) << row.given;
      EXPECT_EQ(lines[0], row.logLine);
    } else {
      EXPECT_TRUE(lines.empty()) << row.given;
    }
  }
}

TEST(ZoomProviderTest, CopyWithKeepsWhatIsNotGiven) {
  kv::ZoomState state;
  // std::nullopt marks an argument as not given, so the scale keeps its 1.0.
  auto moved = state.copyWith(std::nullopt, QPointF(3, 4));
  EXPECT_EQ(moved.scale, 1.0);
  EXPECT_EQ(moved.panOffset, QPointF(3, 4));
  auto sized = moved.copyWith(2.0, std::nullopt, QSizeF(10, 20));
  EXPECT_EQ(sized.panOffset, QPointF(3, 4));
  EXPECT_EQ(sized.viewportSize, QSizeF(10, 20));
  EXPECT_NE(sized, moved);
}

}  // namespace
