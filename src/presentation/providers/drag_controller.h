#pragma once

// The state of one section drag and the list operations behind drops and the move buttons.

#include <functional>
#include <stdexcept>
#include <string>

#include "core/platform/state/notifier.h"
#include "presentation/models/drag_models.h"
#include "presentation/models/layout_models.h"

namespace kv {

// A list index outside its range; what() reads like "RangeError (index): Index out of range: ...".
class RangeError : public std::out_of_range {
 public:
  RangeError(int index, int length);
};

class DragController : public NotifierBase {
  Q_OBJECT
 public:
  using ErrorCallback = std::function<void(const std::string&)>;
  using SuccessCallback = std::function<void()>;

  explicit DragController(QObject* parent = nullptr) : NotifierBase(parent) {}

  const DragState& state() const { return state_; }
  bool isDragging() const { return state_.currentDrag.has_value(); }
  bool isHovering() const { return state_.hoveredTarget.has_value(); }

  void startDrag(SectionType section, int column, int index);
  void updateHover(int column, int position);
  void clearHover();
  void cancelDrag();

  // Drops the dragged section at the hovered target; true when the columns changed. Ends the drag.
  bool performDrop(Columns& columns, const ErrorCallback& onError, const SuccessCallback& onSuccess);
  // One-place moves; they leave the drag state alone and do not notify (the caller does).
  bool moveUp(int column, Columns& columns, const ErrorCallback& onError, const SuccessCallback& onSuccess, int index);
  bool moveDown(int column, Columns& columns, const ErrorCallback& onError, const SuccessCallback& onSuccess,
                int index);

  void showMoveUpHover(int column, int index);
  void showMoveDownHover(int column, int lastIndex, int index);
  void clearMoveHover();

  ColumnState getColumnState(int column) const;
  SectionState getSectionState(int column, int index) const;

  // Called by the owner when it goes away.
  void dispose() { markDisposed(); }

 private:
  void replaceState(DragState next);
  void clearDragState();
  static bool reorderInSameColumn(Columns& columns, int column, int sourceIndex, int target);
  static bool moveBetweenColumns(Columns& columns, int sourceColumn, int sourceIndex, int targetColumn, int target);

  DragState state_;
};

}  // namespace kv
