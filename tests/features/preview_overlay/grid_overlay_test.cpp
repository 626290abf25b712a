/*
 * Checks the preview's composition grid on three levels: the names of the grid types, the geometry
 * for a given picture size, and the notifier that keeps the chosen grid in a preference store. The
 * notifier tests share a fixture whose stores are all opened on one prefs.json in a temporary
 * directory, so a later store or notifier sees what an earlier one wrote. Captured log lines show
 * whether a load or save took place, and the notifier's state is compared beside them.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "features/preview_overlay/domain/entities/grid_type.h"
#include "features/preview_overlay/domain/utils/grid_geometry.h"
#include "features/preview_overlay/presentation/providers/grid_provider.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace {

using kv::GridLine;
using kv::GridNotifier;
using kv::GridRect;
using kv::GridType;

TEST(GridTypeTest, NamesLabelsAndAssetsInOrder) {
  struct Row {
    GridType type;
    const char* name;
    const char* label;
    const char* svg;
  };
  const Row rows[] = {
      {GridType::off, "off", "Off", "grid_off"},
      {GridType::ruleOfThirds, "ruleOfThirds", "Rule of Thirds", "grid_rule_of_thirds"},
      {GridType::goldenRatio, "goldenRatio", "Golden Ratio", "grid_golden_ratio"},
      {GridType::crosshairs, "crosshairs", "Crosshairs", "grid_crosshairs"},
      {GridType::square, "square", "Square", "grid_square"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // The row's position stands for both the enum value and the index in kAllGridTypes, so
    // reordering the enum or that list fails here even if the names stay right.
    EXPECT_EQ(static_cast<int>(row.type), int(i));
    EXPECT_EQ(kv::kAllGridTypes[i], row.type);
    EXPECT_EQ(kv::gridTypeName(row.type), row.name);
    EXPECT_EQ(kv::gridTypeLabel(row.type), row.label);
    EXPECT_EQ(kv::gridTypeSvgName(row.type), row.svg);
    EXPECT_EQ(kv::gridTypeFromString(row.name), row.type);
  }
  // Parsing is exact: "Square" differs from "square" only in case and still falls back to off, as
  // does empty text. Nothing is thrown for an unknown name.
  for (const char* other : {"", "Square", "rule_of_thirds", "grid"}) {
    EXPECT_EQ(kv::gridTypeFromString(other), GridType::off) << other;
  }
}

TEST(GridGeometryTest, LinesOfEachTypeOnALandscapePicture) {
  const double w = 1600, h = 900;
  EXPECT_TRUE(kv::gridShapes(GridType::off, w, h).lines.empty());
  EXPECT_FALSE(kv::gridShapes(GridType::off, w, h).outline);

  auto thirds = kv::gridShapes(GridType::ruleOfThirds, w, h).lines;
  ASSERT_EQ(thirds.size(), 4u);
  // Vertical lines come first, then horizontal ones, each pair from the near edge to the far one:
  // x = 533.3 and 1066.7, then y = 300 and 600.
  EXPECT_EQ(thirds[0], (GridLine{w / 3, 0, w / 3, h}));
  EXPECT_EQ(thirds[1], (GridLine{2 * w / 3, 0, 2 * w / 3, h}));
  EXPECT_EQ(thirds[2], (GridLine{0, h / 3, w, h / 3}));
  EXPECT_EQ(thirds[3], (GridLine{0, 2 * h / 3, w, 2 * h / 3}));

  auto golden = kv::gridShapes(GridType::goldenRatio, w, h).lines;
  ASSERT_EQ(golden.size(), 4u);
  // The tolerance is tight enough to pin the factors 0.382 and 0.618. The unrounded ratio would
  // give 1600 * 0.618034 = 988.854, which misses 988.8 by more than 0.05.
  EXPECT_NEAR(golden[0].x1, 611.2, 0.05);
  EXPECT_NEAR(golden[1].x1, 988.8, 0.05);
  EXPECT_NEAR(golden[2].y1, 343.8, 0.05);
  EXPECT_NEAR(golden[3].y1, 556.2, 0.05);
  EXPECT_DOUBLE_EQ(golden[2].x2, w);

  auto cross = kv::gridShapes(GridType::crosshairs, w, h).lines;
  ASSERT_EQ(cross.size(), 2u);
  EXPECT_EQ(cross[0], (GridLine{800, 0, 800, h}));
  EXPECT_EQ(cross[1], (GridLine{0, 450, w, 450}));
}

TEST(GridGeometryTest, SquareUsesTheShorterSideCentredOnBothAxes) {
  struct Row {
    double w, h;
    GridRect expected;
  };
  const Row rows[] = {
      {1600, 900, {350, 0, 900, 900}},  // landscape: x = 350 ... 1250
      {900, 1600, {0, 350, 900, 900}},  // portrait: stays inside the picture
      {500, 500, {0, 0, 500, 500}},
  };
  for (const Row& row : rows) {
    // The side is the shorter of the two and the rest is split evenly: 1600x900 gives (1600 - 900)
    // / 2 = 350 on x and 0 on y, and portrait swaps the two.
    auto shapes = kv::gridShapes(GridType::square, row.w, row.h);
    ASSERT_TRUE(shapes.outline);
    EXPECT_EQ(*shapes.outline, row.expected) << row.w << "x" << row.h;
    EXPECT_GE(shapes.outline->x, 0);
    EXPECT_LE(shapes.outline->x + shapes.outline->width, row.w);
    EXPECT_LE(shapes.outline->y + shapes.outline->height, row.h);
  }
  // A picture without width yields no outline, not a rectangle of size zero, so callers must test
  // the optional before using it.
  EXPECT_FALSE(kv::gridShapes(GridType::square, 0, 100).outline);
}

class GridNotifierTest : public ::testing::Test {
 protected:
  // Each call builds a new store and loads it from the file, so a value read through it has been
  // written out and is not just held in another store's memory.
  std::shared_ptr<kv::PreferenceStore> openStore() {
    auto store = std::make_shared<kv::PreferenceStore>(dir.filePath("prefs.json"));
    store->load();
    return store;
  }
  // The notifier takes a factory instead of a store. It calls it while being constructed, which is
  // why the tests can check state and load messages straight away.
  std::unique_ptr<GridNotifier> makeNotifier() {
    return std::make_unique<GridNotifier>([this] { return openStore(); });
  }
  int savedCount() const {
    int n = 0;
    // rfind with position 0 is a prefix test, so "Failed to save grid preferences" is not counted
    // as a save.
    for (const auto& m : log.messages("GridProvider")) n += m.rfind("Grid preferences saved", 0) == 0;
    return n;
  }

  // GoogleTest builds a new fixture for each test, so each one starts in an empty directory with
  // no stored preferences.
  QTemporaryDir dir;
  kvtest::LogCapture log;
};

TEST_F(GridNotifierTest, LoadsDefaultsThenSavesChangesAndRestoresThem) {
  auto grid = makeNotifier();
  EXPECT_EQ(grid->state(), (kv::GridState{false, GridType::off}));
  EXPECT_TRUE(log.contains("Grid preferences loaded: enabled=false, type=off"));

  kvtest::run(grid->setEnabled(true));
  kvtest::run(grid->selectGridType(GridType::goldenRatio));
  EXPECT_EQ(grid->state(), (kv::GridState{true, GridType::goldenRatio}));
  EXPECT_TRUE(log.contains("Grid preferences saved: enabled=true, type=goldenRatio"));
  // The two setters save separately, one message each; the later message carries both values.
  EXPECT_EQ(savedCount(), 2);

  auto store = openStore();
  EXPECT_EQ(store->getBool(GridNotifier::kEnabledKey), true);
  EXPECT_EQ(store->getString(GridNotifier::kTypeKey), "goldenRatio");

  auto restored = makeNotifier();
  EXPECT_EQ(restored->state(), (kv::GridState{true, GridType::goldenRatio}));
}

TEST_F(GridNotifierTest, WritesOnlyOnChange) {
  auto grid = makeNotifier();
  int published = 0;
  grid->listen([&](const kv::GridState&, const kv::GridState&) { ++published; });
  // Both calls pass the default values already in the state, so nothing is published or written,
  // and the key stays absent from the file.
  kvtest::run(grid->setEnabled(false));
  kvtest::run(grid->selectGridType(GridType::off));
  EXPECT_EQ(savedCount(), 0);
  EXPECT_EQ(published, 0);
  EXPECT_FALSE(openStore()->containsKey(GridNotifier::kEnabledKey));

  kvtest::run(grid->selectGridType(GridType::square));
  kvtest::run(grid->selectGridType(GridType::square));
  EXPECT_EQ(savedCount(), 1);
  EXPECT_EQ(published, 1);
}

TEST_F(GridNotifierTest, UnknownStoredTypeLoadsAsOffWithItsFlag) {
  {
    // The scope releases this store before the notifier opens its own, so the values can only
    // arrive through the file.
    auto store = openStore();
    kvtest::run(store->setBool(GridNotifier::kEnabledKey, true));
    kvtest::run(store->setString(GridNotifier::kTypeKey, "hexagons"));
  }
  auto grid = makeNotifier();
  EXPECT_EQ(grid->state(), (kv::GridState{true, GridType::off}));
  // The message shows the stored text as it was read, while the state holds the fallback.
  EXPECT_TRUE(log.contains("Grid preferences loaded: enabled=true, type=hexagons"));
}

TEST_F(GridNotifierTest, StoredValuesOfTheWrongTypeAreLoggedAndTheDefaultsKept) {
  struct Case {
    const char* name;
    std::function<void(kv::PreferenceStore&)> store;
    std::string logged;
  };
  // Each case pairs one badly typed value with one good one. The good one is dropped too, so a
  // failed load leaves both defaults and not a mixture.
  const Case cases[] = {
      {"flag stored as text",
       [](kv::PreferenceStore& s) {
         kvtest::run(s.setString(GridNotifier::kEnabledKey, "true"));
         kvtest::run(s.setString(GridNotifier::kTypeKey, "square"));
       },
       "Failed to load grid preferences: Exception: The value stored under grid_enabled_preference is not a boolean"},
      {"type stored as a number",
       [](kv::PreferenceStore& s) {
         kvtest::run(s.setBool(GridNotifier::kEnabledKey, true));
         kvtest::run(s.setInt(GridNotifier::kTypeKey, 3));
       },
       "Failed to load grid preferences: Exception: The value stored under grid_type_preference is not a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Both keys are written in each case, so the second case overwrites what the first left in the
    // shared file.
    c.store(*openStore());
    auto grid = makeNotifier();
    EXPECT_EQ(grid->state(), (kv::GridState{false, GridType::off}));
    // Comparing the whole list also proves that no "loaded" message follows the failure.
    EXPECT_EQ(log.messages("GridProvider"), std::vector<std::string>{c.logged});
  }
}

TEST_F(GridNotifierTest, PreferenceErrorsAreLoggedAndTheStateStillChanges) {
  GridNotifier unopened([]() -> std::shared_ptr<kv::PreferenceStore> { throw kv::Exception("no store"); });
  EXPECT_TRUE(log.contains("Failed to load grid preferences: Exception: no store"));
  kvtest::run(unopened.setEnabled(true));
  EXPECT_TRUE(unopened.state().isEnabled);
  EXPECT_EQ(savedCount(), 0);

  auto store = openStore();
  store->setWriteFailureForTesting("disk full");
  // The factory must return this very store, because the write failure is set on the object;
  // openStore() would build another one without it.
  GridNotifier failing([store] { return store; });
  kvtest::run(failing.selectGridType(GridType::crosshairs));
  EXPECT_EQ(failing.state().gridType, GridType::crosshairs);
  EXPECT_TRUE(log.contains("Failed to save grid preferences: "));
  EXPECT_EQ(savedCount(), 0);
}

}  // namespace
