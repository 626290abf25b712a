#pragma once

#include <QWidget>

namespace kv {
class LogoWidget;
class ThemedTextButton;
}  // namespace kv

namespace kv::simulation_grid {

class SimulationGridWidget;
class SimulationLayoutControls;

// The Simulation tab: the grid over a bottom row of the layout buttons, "Stream All" and
// "Stop All" (not awaited; their outcome shows in the slots) and the logo.
class SimulationContentRefactored : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLeadingSpace = 120;
  static constexpr int kBottomMargin = 4;
  static constexpr int kStreamButtonGap = 12;
  static constexpr int kFrameWidth = 2;

  explicit SimulationContentRefactored(QWidget* parent = nullptr);

  SimulationGridWidget* grid() const { return grid_; }
  SimulationLayoutControls* layoutControls() const { return layoutControls_; }
  ThemedTextButton* streamAllButton() const { return streamAll_; }
  ThemedTextButton* stopAllButton() const { return stopAll_; }
  LogoWidget* logo() const { return logo_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SimulationGridWidget* grid_ = nullptr;
  SimulationLayoutControls* layoutControls_ = nullptr;
  ThemedTextButton* streamAll_ = nullptr;
  ThemedTextButton* stopAll_ = nullptr;
  LogoWidget* logo_ = nullptr;
};

}  // namespace kv::simulation_grid
