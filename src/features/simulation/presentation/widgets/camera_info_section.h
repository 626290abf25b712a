#pragma once

#include <QWidget>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/simulation/domain/entities/simulation_slot.h"

class QVBoxLayout;

namespace kv {
class ElidedLabel;
}

namespace kv::simulation_grid {

// The camera's name, configuration and information rows, on white. Stacked: the rows in two
// columns (the left one holding the first half, rounded up); else in one column at the bottom.
class CameraInfoSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 8;
  static constexpr int kColumnGap = 8;
  static constexpr int kMinWidth = 400;
  static constexpr int kMinStackedHeight = 185;

  CameraInfoSection(bool stacked, QWidget* parent = nullptr);

  void setSlot(const SimulationSlot& slot);
  void setStacked(bool stacked);
  bool isStacked() const { return stacked_; }

  QString nameText() const;
  QString configurationText() const;
  // The row texts ("<label>: <value>") of the left and right column (right empty unstacked).
  QStringList leftColumnTexts() const;
  QStringList rightColumnTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuildRows();
  static QStringList textsOf(const std::vector<ElidedLabel*>& labels);

  bool stacked_;
  std::optional<SimulationSlot> slot_;
  ElidedLabel* name_ = nullptr;
  ElidedLabel* configuration_ = nullptr;
  QWidget* rows_ = nullptr;
  std::vector<ElidedLabel*> left_;
  std::vector<ElidedLabel*> right_;
};

}  // namespace kv::simulation_grid
