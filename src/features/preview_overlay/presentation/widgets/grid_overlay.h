#pragma once

#include <QWidget>

#include "features/preview_overlay/domain/entities/grid_type.h"

namespace kv {

// The composition grid over the picture: white lines at 70 % opacity, 1.5 pixels wide. Lets
// the pointer through.
class GridOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit GridOverlay(QWidget* parent = nullptr);
  void setGridType(GridType type);
  GridType gridType() const { return gridType_; }

  static QColor lineColor();
  static constexpr double kStrokeWidth = 1.5;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  GridType gridType_ = GridType::off;
};

}  // namespace kv
