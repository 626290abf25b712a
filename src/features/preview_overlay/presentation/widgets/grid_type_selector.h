#pragma once

#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/preview_overlay/domain/entities/grid_type.h"

namespace kv {

class ActionButton;

// The row of grid types under the preview; hidden while the grid is off.
class GridTypeSelector : public QWidget {
  Q_OBJECT
 public:
  explicit GridTypeSelector(QWidget* parent = nullptr);
  // One cell per grid type, in the order of the types.
  const std::vector<ActionButton*>& cells() const { return cells_; }
  const std::vector<QWidget*>& cellBoxes() const { return boxes_; }
  // The type whose cell is highlighted.
  GridType highlightedType() const { return highlighted_; }
  // False hides the row whatever the grid state (the row belongs to one tab).
  void setAllowed(bool allowed);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  std::vector<QWidget*> boxes_;
  std::vector<ActionButton*> cells_;
  GridType highlighted_ = GridType::off;
  bool allowed_ = true;
  ProviderSubscription gridSub_;
};

}  // namespace kv
