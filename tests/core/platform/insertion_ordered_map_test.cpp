// The insertion-ordered map, and its two users held in one program: the firmware catalogue
// (compared in order) and the drag highlights (compared in any order).
#include "core/platform/insertion_ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/firmware_management/domain/entities/firmware_list_entity.h"
#include "presentation/models/drag_models.h"

namespace {

using kv::InsertionOrderedMap;
using kv::MapEquality;

// Collects the keys in iteration order, so one comparison with a vector checks both which keys
// there are and their order. Map has to iterate over key and value pairs.
template <class Map>
std::vector<std::string> keysOf(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

TEST(InsertionOrderedMapTest, KeepsFirstInsertionOrderAndReplacesValuesInPlace) {
  InsertionOrderedMap<std::string, int> map{{"b", 1}, {"a", 2}};
  map.set("c", 3);
  // Setting a key that is present changes its value but not its place: b stays first although it
  // was set after c.
  map.set("b", 4);
  EXPECT_EQ(keysOf(map), (std::vector<std::string>{"b", "a", "c"}));
  // An absent key gives a null pointer, so the test stops here rather than dereference it on the
  // next line.
  ASSERT_NE(map.find("b"), nullptr);
  EXPECT_EQ(*map.find("b"), 4);
  EXPECT_FALSE(map.contains("d"));
  EXPECT_EQ(map.size(), 3u);
}

// The way of comparing is part of the map's type, so every case fills both types with the same
// pairs and compares each type with itself.
TEST(InsertionOrderedMapTest, ComparesInOrderOrInAnyOrder) {
  using InOrder = InsertionOrderedMap<std::string, int>;
  using AnyOrder = InsertionOrderedMap<std::string, int, MapEquality::anyOrder>;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> left;
    std::vector<std::pair<std::string, int>> right;
    bool equalInOrder;
    bool equalInAnyOrder;
  };
  // Only the reordered row tells the two rules apart. The last row has a left side wholly
  // contained in the right, which looking up just the left keys would wrongly take for equal.
  const Case cases[] = {
      {"same pairs, same order", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, true, true},
      {"same pairs, other order", {{"a", 1}, {"b", 2}}, {{"b", 2}, {"a", 1}}, false, true},
      {"another value", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}, false, false},
      {"one pair more", {{"a", 1}}, {{"a", 1}, {"b", 2}}, false, false},
  };
  for (const Case& c : cases) {
    InOrder inOrderLeft, inOrderRight;
    AnyOrder anyOrderLeft, anyOrderRight;
    // The pairs go in one by one in list order, which makes the list's order the insertion order.
    for (const auto& [key, value] : c.left) {
      inOrderLeft.set(key, value);
      anyOrderLeft.set(key, value);
    }
    for (const auto& [key, value] : c.right) {
      inOrderRight.set(key, value);
      anyOrderRight.set(key, value);
    }
    EXPECT_EQ(inOrderLeft == inOrderRight, c.equalInOrder) << c.name;
    EXPECT_EQ(anyOrderLeft == anyOrderRight, c.equalInAnyOrder) << c.name;
  }
}

TEST(InsertionOrderedMapTest, CatalogueEntriesCompareInOrderDragHighlightsInAnyOrder) {
  kv::FirmwareListEntity catalogue;
  catalogue.firmwareVersions.set("A", kv::FirmwareVersionsEntity{{"1.0"}, {}});
  catalogue.firmwareVersions.set("B", kv::FirmwareVersionsEntity{{"2.0"}, {}});
  // Holds the same two entries with B set first, so order is the one thing that can make the
  // catalogues unequal.
  kv::FirmwareListEntity reordered;
  reordered.firmwareVersions.set("B", kv::FirmwareVersionsEntity{{"2.0"}, {}});
  reordered.firmwareVersions.set("A", kv::FirmwareVersionsEntity{{"1.0"}, {}});
  EXPECT_NE(catalogue, reordered);
  EXPECT_EQ(keysOf(reordered.firmwareVersions), (std::vector<std::string>{"B", "A"}));

  using kv::ColumnState;
  using kv::DragState;
  using kv::SectionState;
  // The three empty optionals are the same in every state below, which leaves the column and
  // section maps to decide the comparison.
  const DragState highlighted(std::nullopt, std::nullopt, std::nullopt,
                              {{0, ColumnState::hovering}, {1, ColumnState::idle}},
                              {{"0:0", SectionState::dragging}, {"1:0", SectionState::idle}});
  const DragState sameHighlights(std::nullopt, std::nullopt, std::nullopt,
                                 {{1, ColumnState::idle}, {0, ColumnState::hovering}},
                                 {{"1:0", SectionState::idle}, {"0:0", SectionState::dragging}});
  // Has the same keys and the same set of states as the others, but column 0 is now idle and
  // column 1 hovering. Ignoring order must still match each state to its key.
  const DragState otherHighlights(std::nullopt, std::nullopt, std::nullopt,
                                  {{1, ColumnState::hovering}, {0, ColumnState::idle}},
                                  {{"1:0", SectionState::idle}, {"0:0", SectionState::dragging}});
  EXPECT_EQ(highlighted, sameHighlights);
  EXPECT_NE(highlighted, otherHighlights);
}

}  // namespace
