#include "presentation/providers/drag_controller.h"

#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

const char* const kTag = "DragController";

std::string rangeErrorText(int index, int length) {
  if (index < 0) return "RangeError (index): Index out of range: index must not be negative: " + std::to_string(index);
  return "RangeError (index): Index out of range: index should be less than " + std::to_string(length) + ": " +
         std::to_string(index);
}

ColumnLayout& columnAt(Columns& columns, int index) {
  if (index < 0 || index >= static_cast<int>(columns.size())) {
    throw RangeError(index, static_cast<int>(columns.size()));
  }
  return columns[static_cast<std::size_t>(index)];
}

std::vector<SectionType>& sectionsOf(Columns& columns, int column) { return columnAt(columns, column).sections; }

// Removes the entry at `index` and inserts it at `to` (positions of the shortened list).
void moveWithin(std::vector<SectionType>& list, int index, int to) {
  const int n = static_cast<int>(list.size());
  if (index < 0 || index >= n) throw RangeError(index, n);
  SectionType section = list[static_cast<std::size_t>(index)];
  list.erase(list.begin() + index);
  if (to < 0 || to > n - 1) {
    list.insert(list.begin() + index, section);
    throw RangeError(to, n);
  }
  list.insert(list.begin() + to, section);
}

}  // namespace

RangeError::RangeError(int index, int length) : std::out_of_range(rangeErrorText(index, length)) {}

void DragController::replaceState(DragState next) {
  state_ = std::move(next);
  if (mounted()) Q_EMIT changed();
}

void DragController::clearDragState() { replaceState(DragState::empty()); }

void DragController::startDrag(SectionType section, int column, int index) {
  if (isDragging()) return;
  DragOperation operation{section, column, index, DragOperationType::sectionDrag};
  auto columnStates = state_.columnStates;
  auto sectionStates = state_.sectionStates;
  columnStates.set(column, ColumnState::dragging);
  sectionStates.set(DragState::createSectionKey(column, index), SectionState::dragging);
  replaceState(state_.copyWith(
      {.currentDrag = operation, .columnStates = std::move(columnStates), .sectionStates = std::move(sectionStates)}));
}

void DragController::updateHover(int column, int position) {
  if (!isDragging()) return;
  const DropTarget target{column, position};
  if (state_.hoveredTarget == target) return;
  const auto& drag = *state_.currentDrag;
  if (column == drag.sourceColumn && (position == drag.sourceIndex || position == drag.sourceIndex + 1)) return;
  auto columnStates = state_.columnStates;
  if (state_.hoveredTarget && state_.hoveredTarget->column != drag.sourceColumn) {
    columnStates.set(state_.hoveredTarget->column, ColumnState::idle);
  }
  if (column != drag.sourceColumn) columnStates.set(column, ColumnState::hovering);
  replaceState(state_.copyWith({.hoveredTarget = target,
                                .indicatorPosition = IndicatorPosition{column, position, false},
                                .columnStates = std::move(columnStates)}));
}

void DragController::clearHover() {
  if (!state_.hoveredTarget) return;
  auto columnStates = state_.columnStates;
  const int sourceColumn = state_.currentDrag ? state_.currentDrag->sourceColumn : -1;
  if (state_.hoveredTarget->column != sourceColumn) columnStates.set(state_.hoveredTarget->column, ColumnState::idle);
  replaceState(state_.copyWith({.columnStates = std::move(columnStates), .clearHover = true, .clearIndicator = true}));
}

void DragController::cancelDrag() {
  if (isDragging()) clearDragState();
}

bool DragController::reorderInSameColumn(Columns& columns, int column, int s, int t) {
  auto& list = sectionsOf(columns, column);
  const int n = static_cast<int>(list.size());
  if (s < 0 || s >= n) return false;
  if (t < 0 || t > n || t == s || t == s + 1) return false;
  moveWithin(list, s, s < t ? t - 1 : t);
  return true;
}

bool DragController::moveBetweenColumns(Columns& columns, int sourceColumn, int s, int targetColumn, int t) {
  auto& source = sectionsOf(columns, sourceColumn);
  auto& target = sectionsOf(columns, targetColumn);
  if (s < 0 || s >= static_cast<int>(source.size())) return false;
  if (t < 0 || t > static_cast<int>(target.size())) return false;
  SectionType section = source[static_cast<std::size_t>(s)];
  source.erase(source.begin() + s);
  target.insert(target.begin() + t, section);
  return true;
}

bool DragController::performDrop(Columns& columns, const ErrorCallback& onError, const SuccessCallback& onSuccess) {
  if (!isDragging()) return false;
  if (!state_.hoveredTarget) {
    clearDragState();
    return false;
  }
  const DragOperation drag = *state_.currentDrag;
  const DropTarget target = *state_.hoveredTarget;
  bool changed = false;
  try {
    if (target.column == drag.sourceColumn) {
      changed = reorderInSameColumn(columns, drag.sourceColumn, drag.sourceIndex, target.index);
    } else {
      changed = moveBetweenColumns(columns, drag.sourceColumn, drag.sourceIndex, target.column, target.index);
    }
    if (changed) {
      if (onSuccess) onSuccess();
    } else if (onError) {
      onError("Drop operation resulted in no change");
    }
  } catch (...) {
    if (onError) onError("Drop operation failed: " + errorText(std::current_exception()));
    changed = false;
  }
  clearDragState();
  return changed;
}

bool DragController::moveUp(int column, Columns& columns, const ErrorCallback& onError,
                            const SuccessCallback& onSuccess, int index) {
  if (index <= 0) {
    if (onError) onError("Cannot move up from first position");
    return false;
  }
  try {
    moveWithin(sectionsOf(columns, column), index, index - 1);
    clearMoveHover();
    if (onSuccess) onSuccess();
    return true;
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (onError) onError("Move up failed: " + error);
    devLogError("Move up failed: " + error, kTag);
    return false;
  }
}

bool DragController::moveDown(int column, Columns& columns, const ErrorCallback& onError,
                              const SuccessCallback& onSuccess, int index) {
  try {
    const int n = static_cast<int>(sectionsOf(columns, column).size());
    if (index >= n - 1) {
      if (onError) onError("Cannot move down from last position");
      return false;
    }
    moveWithin(sectionsOf(columns, column), index, index + 1);
    clearMoveHover();
    if (onSuccess) onSuccess();
    return true;
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (onError) onError("Move down failed: " + error);
    devLogError("Move down failed: " + error, kTag);
    return false;
  }
}

void DragController::showMoveUpHover(int column, int index) {
  if (index <= 0) return;
  replaceState(state_.copyWith({.indicatorPosition = IndicatorPosition{column, index - 1, true}}));
}

void DragController::showMoveDownHover(int column, int lastIndex, int index) {
  if (index >= lastIndex) return;
  replaceState(state_.copyWith({.indicatorPosition = IndicatorPosition{column, index + 2, true}}));
}

void DragController::clearMoveHover() {
  if (!state_.indicatorPosition || !state_.indicatorPosition->isMoveOperation) return;
  replaceState(state_.copyWith({.clearIndicator = true}));
}

ColumnState DragController::getColumnState(int column) const {
  const ColumnState* state = state_.columnStates.find(column);
  return state ? *state : ColumnState::idle;
}

SectionState DragController::getSectionState(int column, int index) const {
  const SectionState* state = state_.sectionStates.find(DragState::createSectionKey(column, index));
  return state ? *state : SectionState::idle;
}

}  // namespace kv
