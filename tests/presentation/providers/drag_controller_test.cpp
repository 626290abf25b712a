#include "presentation/providers/drag_controller.h"

#include <gtest/gtest.h>

#include <optional>

namespace kv {
namespace {

using S = SectionType;
using List = std::vector<SectionType>;

// Column 0 holds A B C D, column 1 holds E, column 2 is empty.
constexpr S A = S::ospProfileSettings;
constexpr S B = S::profileSettings;
constexpr S C = S::streamingFormat;
constexpr S D = S::controlMode;
constexpr S E = S::file;

class DragControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    columns = {ColumnLayout({A, B, C, D}), ColumnLayout({E}), ColumnLayout()};
    QObject::connect(&controller, &NotifierBase::changed, [this]() { ++notifications; });
  }

  // Drops and records which callback ran.
  bool drop() {
    errorText.reset();
    succeeded = false;
    return controller.performDrop(
        columns,
        [this](const std::string& text) {
          errorText = text;
          draggingDuringCallback = controller.isDragging();
        },
        [this]() {
          succeeded = true;
          draggingDuringCallback = controller.isDragging();
        });
  }
  bool moveUp(int column, int index) {
    errorText.reset();
    succeeded = false;
    return controller.moveUp(
        column, columns, [this](const std::string& text) { errorText = text; }, [this]() { succeeded = true; }, index);
  }
  bool moveDown(int column, int index) {
    errorText.reset();
    succeeded = false;
    return controller.moveDown(
        column, columns, [this](const std::string& text) { errorText = text; }, [this]() { succeeded = true; }, index);
  }

  DragController controller;
  Columns columns;
  int notifications = 0;
  std::optional<std::string> errorText;
  bool succeeded = false;
  bool draggingDuringCallback = false;
};

struct ReorderCase {
  int source;
  int target;
  List expected;
};

class DragReorderTest : public DragControllerTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(DragReorderTest, ReordersWithinTheColumn) {
  const auto& c = GetParam();
  controller.startDrag(columns[0].sections[static_cast<std::size_t>(c.source)], 0, c.source);
  controller.updateHover(0, c.target);
  EXPECT_TRUE(drop());
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(columns[0].sections, c.expected);
  EXPECT_FALSE(controller.isDragging());
}

INSTANTIATE_TEST_SUITE_P(Positions, DragReorderTest,
                         ::testing::Values(ReorderCase{0, 3, {B, C, A, D}}, ReorderCase{3, 0, {D, A, B, C}},
                                           ReorderCase{1, 4, {A, C, D, B}}, ReorderCase{0, 4, {B, C, D, A}},
                                           ReorderCase{2, 0, {C, A, B, D}}));

TEST_F(DragControllerTest, MovesBetweenColumnsIntoEmptyColumnsAndAtTheEnd) {
  controller.startDrag(B, 0, 1);
  controller.updateHover(2, 0);
  EXPECT_TRUE(drop());
  EXPECT_EQ(columns[0].sections, (List{A, C, D}));
  EXPECT_EQ(columns[2].sections, (List{B}));

  controller.startDrag(A, 0, 0);
  controller.updateHover(1, 1);
  EXPECT_TRUE(drop());
  EXPECT_EQ(columns[1].sections, (List{E, A}));
  EXPECT_EQ(columns[0].sections, (List{C, D}));
}

TEST_F(DragControllerTest, RefusedDropsReportTheirTextAndEndTheDrag) {
  struct Case {
    int sourceColumn, sourceIndex, targetColumn, target;
    std::string text;
  };
  const std::vector<Case> cases{
      {0, 0, 0, 5, "Drop operation resulted in no change"},
      {0, 0, 1, 2, "Drop operation resulted in no change"},
      {0, 7, 1, 0, "Drop operation resulted in no change"},
      {0, 0, 5, 0, "Drop operation failed: RangeError (index): Index out of range: index should be less than 3: 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.targetColumn) + ":" + std::to_string(c.target));
    SetUp();
    controller.startDrag(A, c.sourceColumn, c.sourceIndex);
    controller.updateHover(c.targetColumn, c.target);
    EXPECT_FALSE(drop());
    EXPECT_EQ(errorText, c.text);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(columns[0].sections, (List{A, B, C, D}));
    EXPECT_EQ(columns[1].sections, (List{E}));
    EXPECT_EQ(controller.state(), DragState::empty());
  }
}

TEST_F(DragControllerTest, CallbacksRunWhileTheDragIsStillHeld) {
  controller.startDrag(A, 0, 0);
  controller.updateHover(1, 0);
  drop();
  EXPECT_TRUE(draggingDuringCallback);
  controller.startDrag(A, 1, 0);
  controller.updateHover(1, 5);
  drop();
  EXPECT_TRUE(draggingDuringCallback);
}

TEST_F(DragControllerTest, HoveringNextToTheDraggedSectionRecordsNothing) {
  controller.startDrag(B, 0, 1);
  const int before = notifications;
  controller.updateHover(0, 1);
  controller.updateHover(0, 2);
  EXPECT_FALSE(controller.isHovering());
  EXPECT_EQ(notifications, before);

  // A drop there changes nothing, calls nothing and ends the drag, so the next one can start.
  EXPECT_FALSE(drop());
  EXPECT_FALSE(errorText);
  EXPECT_FALSE(succeeded);
  EXPECT_FALSE(controller.isDragging());
  controller.startDrag(C, 0, 2);
  EXPECT_EQ(controller.state().currentDrag->section, C);

  // An earlier target stays when the pointer then rests next to the dragged section.
  controller.updateHover(0, 0);
  controller.updateHover(0, 3);
  EXPECT_EQ(controller.state().hoveredTarget, (DropTarget{0, 0}));
}

TEST_F(DragControllerTest, SecondStartKeepsTheFirstDrag) {
  controller.startDrag(B, 0, 1);
  controller.startDrag(E, 1, 0);
  EXPECT_EQ(controller.state().currentDrag, (DragOperation{B, 0, 1, DragOperationType::sectionDrag}));
  EXPECT_EQ(controller.getColumnState(0), ColumnState::dragging);
  EXPECT_EQ(controller.getColumnState(1), ColumnState::idle);
  EXPECT_EQ(controller.getSectionState(0, 1), SectionState::dragging);
  EXPECT_EQ(controller.getSectionState(1, 0), SectionState::idle);
}

TEST_F(DragControllerTest, ColumnHighlightsFollowTheHover) {
  controller.startDrag(B, 0, 1);
  controller.updateHover(1, 0);
  EXPECT_EQ(controller.getColumnState(1), ColumnState::hovering);
  EXPECT_EQ(controller.state().indicatorPosition, (IndicatorPosition{1, 0, false}));
  controller.updateHover(0, 3);
  EXPECT_EQ(controller.getColumnState(1), ColumnState::idle);
  EXPECT_EQ(controller.getColumnState(0), ColumnState::dragging);
  controller.updateHover(2, 0);
  controller.clearHover();
  EXPECT_EQ(controller.getColumnState(2), ColumnState::idle);
  EXPECT_EQ(controller.getColumnState(0), ColumnState::dragging);
  EXPECT_FALSE(controller.state().hoveredTarget);
  EXPECT_FALSE(controller.state().indicatorPosition);
}

TEST_F(DragControllerTest, ChangesNotifyOnceAndNoOpsNotAtAll) {
  controller.updateHover(0, 1);
  controller.clearHover();
  controller.cancelDrag();
  controller.clearMoveHover();
  controller.showMoveUpHover(0, 0);
  controller.showMoveDownHover(0, 3, 3);
  EXPECT_EQ(notifications, 0);
  controller.startDrag(A, 0, 0);
  EXPECT_EQ(notifications, 1);
  controller.updateHover(1, 0);
  controller.updateHover(1, 0);
  EXPECT_EQ(notifications, 2);
  controller.cancelDrag();
  EXPECT_EQ(notifications, 3);
  EXPECT_EQ(controller.state(), DragState::empty());
}

TEST_F(DragControllerTest, MoveButtonsAndTheirLimits) {
  EXPECT_TRUE(moveUp(0, 2));
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(columns[0].sections, (List{A, C, B, D}));
  EXPECT_TRUE(moveDown(0, 0));
  EXPECT_EQ(columns[0].sections, (List{C, A, B, D}));

  EXPECT_FALSE(moveUp(0, 0));
  EXPECT_EQ(errorText, "Cannot move up from first position");
  EXPECT_FALSE(moveDown(0, 3));
  EXPECT_EQ(errorText, "Cannot move down from last position");
  EXPECT_FALSE(moveDown(1, 0));
  EXPECT_EQ(errorText, "Cannot move down from last position");
  EXPECT_FALSE(moveUp(4, 1));
  EXPECT_EQ(errorText, "Move up failed: RangeError (index): Index out of range: index should be less than 3: 4");
  EXPECT_FALSE(moveUp(0, 9));
  EXPECT_EQ(errorText, "Move up failed: RangeError (index): Index out of range: index should be less than 4: 9");
  EXPECT_FALSE(moveDown(-1, 0));
  EXPECT_EQ(errorText, "Move down failed: RangeError (index): Index out of range: index must not be negative: -1");
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(columns[0].sections, (List{C, A, B, D}));
}

TEST_F(DragControllerTest, MovePreviewsPlaceTheIndicator) {
  controller.showMoveUpHover(0, 2);
  EXPECT_EQ(controller.state().indicatorPosition, (IndicatorPosition{0, 1, true}));
  controller.showMoveDownHover(0, 3, 2);
  EXPECT_EQ(controller.state().indicatorPosition, (IndicatorPosition{0, 4, true}));
  controller.showMoveDownHover(0, 3, 3);
  EXPECT_EQ(controller.state().indicatorPosition, (IndicatorPosition{0, 4, true}));
  controller.clearMoveHover();
  EXPECT_FALSE(controller.state().indicatorPosition);

  // A successful move ends its preview; a drag's indicator is not a preview.
  controller.showMoveUpHover(0, 1);
  moveUp(0, 1);
  EXPECT_FALSE(controller.state().indicatorPosition);
  controller.startDrag(A, 0, 0);
  controller.updateHover(1, 0);
  controller.clearMoveHover();
  EXPECT_EQ(controller.state().indicatorPosition, (IndicatorPosition{1, 0, false}));
}

TEST(DragModelsTest, KeysAndTextForms) {
  EXPECT_EQ(DragState::createSectionKey(1, 3), "1:3");
  EXPECT_EQ((DragOperation{S::file, 0, 2, DragOperationType::sectionDrag}).toString(),
            "DragOperation(section: SectionType.file, sourceColumn: 0, sourceIndex: 2, operationType: "
            "DragOperationType.sectionDrag)");
  EXPECT_EQ((DropTarget{1, 0}).toString(), "DropTarget(column: 1, index: 0)");
  EXPECT_EQ((IndicatorPosition{0, 4, true}).toString(),
            "IndicatorPosition(column: 0, index: 4, isMoveOperation: true)");
  EXPECT_EQ(DragState::empty().toString(),
            "DragState(currentDrag: null, hoveredTarget: null, indicatorPosition: null, columnStates: {}, "
            "sectionStates: {})");

  DragController controller;
  controller.startDrag(S::controlMode, 1, 0);
  controller.updateHover(0, 2);
  EXPECT_EQ(controller.state().toString(),
            "DragState(currentDrag: DragOperation(section: SectionType.controlMode, sourceColumn: 1, sourceIndex: 0, "
            "operationType: DragOperationType.sectionDrag), hoveredTarget: DropTarget(column: 0, index: 2), "
            "indicatorPosition: IndicatorPosition(column: 0, index: 2, isMoveOperation: false), columnStates: {1: "
            "ColumnState.dragging, 0: ColumnState.hovering}, sectionStates: {1:0: SectionState.dragging})");
}

TEST(DragModelsTest, ValueEqualityAndHashCodes) {
  EXPECT_EQ((DropTarget{1, 2}).hashCode(), (DropTarget{1, 2}).hashCode());
  EXPECT_EQ((DragOperation{S::file, 0, 1}).hashCode(), (DragOperation{S::file, 0, 1}).hashCode());
  EXPECT_NE((IndicatorPosition{1, 2, true}).hashCode(), (IndicatorPosition{1, 2, false}).hashCode());
  EXPECT_NE((IndicatorPosition{1, 2, true}), (IndicatorPosition{1, 2, false}));

  DragState state = DragState::empty().copyWith(
      {.hoveredTarget = DropTarget{0, 1}, .indicatorPosition = IndicatorPosition{0, 1, false}});
  DragState kept = state.copyWith({});
  EXPECT_EQ(kept, state);
  DragState cleared = state.copyWith({.clearHover = true});
  EXPECT_FALSE(cleared.hoveredTarget);
  EXPECT_TRUE(cleared.indicatorPosition);
  EXPECT_FALSE(state.copyWith({.clearIndicator = true}).indicatorPosition);
}

}  // namespace
}  // namespace kv
