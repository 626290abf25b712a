#pragma once

// Immutable values of a section drag: the operation, the hovered target, the insertion indicator
// and the highlights of columns and sections.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/insertion_ordered_map.h"
#include "presentation/models/layout_models.h"

namespace kv {

enum class DragOperationType { sectionDrag };
enum class ColumnState { idle, dragging, hovering };
enum class SectionState { idle, dragging };

std::string toString(DragOperationType type);
std::string toString(ColumnState state);
std::string toString(SectionState state);

struct DragOperation {
  SectionType section;
  int sourceColumn;
  int sourceIndex;
  DragOperationType operationType = DragOperationType::sectionDrag;

  bool operator==(const DragOperation&) const = default;
  std::size_t hashCode() const;
  // "DragOperation(section: ..., sourceColumn: ..., sourceIndex: ..., operationType: ...)"
  std::string toString() const;
};

// An insertion point: position `index` lies directly before the section at that index.
struct DropTarget {
  int column;
  int index;

  bool operator==(const DropTarget&) const = default;
  std::size_t hashCode() const;
  std::string toString() const;
};

struct IndicatorPosition {
  int column;
  int index;
  bool isMoveOperation;

  bool operator==(const IndicatorPosition&) const = default;
  std::size_t hashCode() const;
  std::string toString() const;
};

class DragState {
 public:
  // Highlights in the order they were set; states with the same highlights are equal.
  using ColumnStates = InsertionOrderedMap<int, ColumnState, MapEquality::anyOrder>;
  using SectionStates = InsertionOrderedMap<std::string, SectionState, MapEquality::anyOrder>;

  DragState() = default;
  DragState(std::optional<DragOperation> currentDrag, std::optional<DropTarget> hoveredTarget,
            std::optional<IndicatorPosition> indicatorPosition, ColumnStates columnStates, SectionStates sectionStates)
      : currentDrag(std::move(currentDrag)),
        hoveredTarget(std::move(hoveredTarget)),
        indicatorPosition(std::move(indicatorPosition)),
        columnStates(std::move(columnStates)),
        sectionStates(std::move(sectionStates)) {}

  // The shared empty state: no drag, no target, no indicator, no highlights.
  static const DragState& empty();
  // "<column>:<index>"
  static std::string createSectionKey(int column, int index);

  struct Changes {
    std::optional<DragOperation> currentDrag = std::nullopt;
    std::optional<DropTarget> hoveredTarget = std::nullopt;
    std::optional<IndicatorPosition> indicatorPosition = std::nullopt;
    std::optional<ColumnStates> columnStates = std::nullopt;
    std::optional<SectionStates> sectionStates = std::nullopt;
    bool clearHover = false;
    bool clearIndicator = false;
  };
  // Given fields replace the old ones; the flags make the target or indicator absent.
  DragState copyWith(Changes changes) const;

  bool operator==(const DragState&) const = default;
  std::string toString() const;

  std::optional<DragOperation> currentDrag;
  std::optional<DropTarget> hoveredTarget;
  std::optional<IndicatorPosition> indicatorPosition;
  ColumnStates columnStates;
  SectionStates sectionStates;
};

}  // namespace kv
