/*
 * Gives the values of a section drag their hashes, their texts and a way to derive a changed
 * state. The hashes combine the same fields that equality compares, so equal values hash alike.
 * DragState::toString() nests the texts of its parts, and copyWith() leaves its source untouched
 * and returns a new state.
 */
#include "presentation/models/drag_models.h"

#include <functional>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

std::size_t hashInt(int value) { return std::hash<int>{}(value); }

std::string boolText(bool value) { return value ? "true" : "false"; }

template <class T>
std::string optionalText(const std::optional<T>& value) {
  return value ? value->toString() : "null";
}

}  // namespace

// The argument goes unread while the enum has one value; a second one would need a switch here.
std::string toString(DragOperationType) { return enumText("DragOperationType", "sectionDrag"); }

std::string toString(ColumnState state) {
  switch (state) {
    case ColumnState::idle:
      return enumText("ColumnState", "idle");
    case ColumnState::dragging:
      return enumText("ColumnState", "dragging");
    case ColumnState::hovering:
      return enumText("ColumnState", "hovering");
  }
  return "";
}

std::string toString(SectionState state) {
  return enumText("SectionState", state == SectionState::idle ? "idle" : "dragging");
}

std::size_t DragOperation::hashCode() const {
  return hashInt(static_cast<int>(section)) ^ hashInt(sourceColumn) ^ hashInt(sourceIndex) ^
         hashInt(static_cast<int>(operationType));
}

std::string DragOperation::toString() const {
  // The kv:: prefix is needed because the member toString() hides the free functions of that name.
  return "DragOperation(section: " + kv::toString(section) + ", sourceColumn: " + std::to_string(sourceColumn) +
         ", sourceIndex: " + std::to_string(sourceIndex) + ", operationType: " + kv::toString(operationType) + ")";
}

// XOR ignores order, so column 1, index 2 collides with column 2, index 1; equality still tells
// them apart.
std::size_t DropTarget::hashCode() const { return hashInt(column) ^ hashInt(index); }

std::string DropTarget::toString() const {
  return "DropTarget(column: " + std::to_string(column) + ", index: " + std::to_string(index) + ")";
}

std::size_t IndicatorPosition::hashCode() const {
  return hashInt(column) ^ hashInt(index) ^ hashInt(isMoveOperation ? 1231 : 1237);
}

std::string IndicatorPosition::toString() const {
  return "IndicatorPosition(column: " + std::to_string(column) + ", index: " + std::to_string(index) +
         ", isMoveOperation: " + boolText(isMoveOperation) + ")";
}

const DragState& DragState::empty() {
  // Built on the first call and shared by later ones, so the returned reference does not dangle
  // when a caller keeps it.
  static const DragState state;
  return state;
}

std::string DragState::createSectionKey(int column, int index) {
  // The colon keeps column 1, index 12 (1:12) apart from column 11, index 2 (11:2).
  return std::to_string(column) + ":" + std::to_string(index);
}

DragState DragState::copyWith(Changes changes) const {
  DragState next = *this;
  // An absent field means that the old value stays, so Changes has no way to remove the current
  // drag.
  if (changes.currentDrag) next.currentDrag = std::move(changes.currentDrag);
  if (changes.hoveredTarget) next.hoveredTarget = std::move(changes.hoveredTarget);
  if (changes.indicatorPosition) next.indicatorPosition = std::move(changes.indicatorPosition);
  if (changes.columnStates) next.columnStates = std::move(*changes.columnStates);
  if (changes.sectionStates) next.sectionStates = std::move(*changes.sectionStates);
  // Applied after the replacements, so a clear flag wins over a new value passed in the same call.
  if (changes.clearHover) next.hoveredTarget.reset();
  if (changes.clearIndicator) next.indicatorPosition.reset();
  return next;
}

std::string DragState::toString() const {
  std::string columns = "{";
  bool first = true;
  // Follows insertion order, which equality ignores, so two equal states can print differently.
  for (const auto& [column, state] : columnStates) {
    if (!first) columns += ", ";
    first = false;
    columns += std::to_string(column) + ": " + kv::toString(state);
  }
  columns += "}";
  std::string sections = "{";
  first = true;
  for (const auto& [key, state] : sectionStates) {
    if (!first) sections += ", ";
    first = false;
    sections += key + ": " + kv::toString(state);
  }
  sections += "}";
  return "DragState(currentDrag: " + optionalText(currentDrag) + ", hoveredTarget: " + optionalText(hoveredTarget) +
         ", indicatorPosition: " + optionalText(indicatorPosition) + ", columnStates: " + columns +
         ", sectionStates: " + sections + ")";
}

}  // namespace kv
