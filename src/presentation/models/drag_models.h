#pragma once

// Immutable values of a section drag: the operation, the hovered target, the insertion indicator
// and the highlights of columns and sections.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presentation/models/layout_models.h"

namespace kv {

// A small map that keeps its keys in insertion order (as the text forms show them).
template <class K, class V>
class InsertionOrderedMap {
 public:
  InsertionOrderedMap() = default;
  InsertionOrderedMap(std::initializer_list<std::pair<K, V>> entries) {
    for (const auto& [k, v] : entries) set(k, v);
  }
  void set(const K& key, V value) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(key, std::move(value));
  }
  const V* find(const K& key) const {
    for (const auto& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  // Equal when both hold the same pairs, whatever their order.
  bool operator==(const InsertionOrderedMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& [k, v] : entries_) {
      const V* theirs = other.find(k);
      if (!theirs || !(*theirs == v)) return false;
    }
    return true;
  }

 private:
  std::vector<std::pair<K, V>> entries_;
};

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
  using ColumnStates = InsertionOrderedMap<int, ColumnState>;
  using SectionStates = InsertionOrderedMap<std::string, SectionState>;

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
    std::optional<DragOperation> currentDrag;
    std::optional<DropTarget> hoveredTarget;
    std::optional<IndicatorPosition> indicatorPosition;
    std::optional<ColumnStates> columnStates;
    std::optional<SectionStates> sectionStates;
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
