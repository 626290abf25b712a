#pragma once

#include <QWidget>
#include <array>

#include "core/platform/state/provider.h"
#include "features/simulation/domain/entities/simulation_layout_type.h"

namespace kv {
class ActionButton;
}

namespace kv::simulation_grid {

// The four layout buttons; the current layout's box is filled with the theme's hover colour.
class SimulationLayoutControls : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kIconSize = 50;
  static constexpr int kSpacing = 8;
  static constexpr std::array<SimulationLayoutType, 4> kLayouts = {
      SimulationLayoutType::simulation8, SimulationLayoutType::simulation4, SimulationLayoutType::simulation2,
      SimulationLayoutType::simulation1};

  explicit SimulationLayoutControls(QWidget* parent = nullptr);

  ActionButton* button(SimulationLayoutType layout) const;
  // The fill of the layout's box.
  QColor boxColor(SimulationLayoutType layout) const;
  SimulationLayoutType currentLayout() const { return current_; }

 private:
  void showLayout(SimulationLayoutType layout);
  void recolour();

  SimulationLayoutType current_;
  std::array<QWidget*, 4> boxes_{};
  std::array<ActionButton*, 4> buttons_{};
  ProviderSubscription stateSub_;
};

}  // namespace kv::simulation_grid
