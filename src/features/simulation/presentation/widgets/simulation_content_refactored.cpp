/*
 * Builds the page once in the constructor: the grid takes the spare height, and a fixed row below
 * it holds the layout controls, the two stream buttons and the logo. After that the page holds no
 * stream state; the buttons start tasks on the shared simulation provider, and the grid and
 * controls are separate widgets that follow that provider themselves.
 */
#include "features/simulation/presentation/widgets/simulation_content_refactored.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/simulation_grid_widget.h"
#include "features/simulation/presentation/widgets/simulation_layout_controls.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/theme_binding.h"
#include "presentation/widgets/content/content_area.h"

namespace kv::simulation_grid {

namespace {

// A square white frame of `width` px around one child.
class WhiteFrame : public QWidget {
 public:
  // Takes over the child, which may come without a parent. The layout margins equal the frame
  // width, so the child never covers the painted edges.
  WhiteFrame(QWidget* child, int width, QWidget* parent) : QWidget(parent), width_(width) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(width, width, width, width);
    child->setParent(this);
    layout->addWidget(child);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = rect();
    // Four filled bars, top, bottom, left and right, give square corners that simply overlap. With
    // width_ = 2 and a 100x40 widget the bottom bar starts at y = 38 and the right one at x = 98.
    painter.fillRect(QRect(0, 0, r.width(), width_), Qt::white);
    painter.fillRect(QRect(0, r.height() - width_, r.width(), width_), Qt::white);
    painter.fillRect(QRect(0, 0, width_, r.height()), Qt::white);
    painter.fillRect(QRect(r.width() - width_, 0, width_, r.height()), Qt::white);
  }

 private:
  int width_;
};

SimulationNotifierRefactored& gridHolder() { return *ProviderContainer::root().read(simulationProviderRefactored); }

}  // namespace

SimulationContentRefactored::SimulationContentRefactored(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, kBottomMargin);
  column->setSpacing(0);
  grid_ = new SimulationGridWidget(this);
  column->addWidget(grid_, 1);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addSpacing(kLeadingSpace);
  layoutControls_ = new SimulationLayoutControls(this);
  row->addWidget(layoutControls_);
  // This stretch and the equal one after the buttons share the spare width, which keeps the framed
  // pair midway between the controls and the logo.
  row->addStretch(1);
  // The provider is looked up at the press, so the lambda captures nothing of this widget. The
  // button gets its parent from WhiteFrame below.
  streamAll_ = ButtonFactory::createLargeThemedTextButton([] { spawn(gridHolder().streamAll()); }, "Stream All");
  stopAll_ = ButtonFactory::createLargeThemedTextButton([] { spawn(gridHolder().stopAll()); }, "Stop All");
  row->addWidget(new WhiteFrame(streamAll_, kFrameWidth, this));
  row->addSpacing(kStreamButtonGap);
  row->addWidget(new WhiteFrame(stopAll_, kFrameWidth, this));
  row->addStretch(1);
  logo_ = new LogoWidget(this);
  row->addWidget(logo_, 0, Qt::AlignBottom);
  column->addLayout(row);
  bindTheme(this, [this](const ThemeColors&) { update(); });
}

void SimulationContentRefactored::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), themeColors().primaryColor);
}

}  // namespace kv::simulation_grid
