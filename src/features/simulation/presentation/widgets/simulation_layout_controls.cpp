/*
 * Offers one button per layout and marks the current one by the colour of the box around it. A
 * press only asks the provider to change the layout; the highlight moves when the provider's state
 * comes back through the subscription, so a failed change leaves the marking as it was. Theme
 * changes and layout changes both repaint through recolour.
 */
#include "features/simulation/presentation/widgets/simulation_layout_controls.h"

#include <QHBoxLayout>
#include <QPointer>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv::simulation_grid {

namespace {

constexpr const char* kTag = "SimulationLayoutControls";

// Uses the enum's value as an array index, so the values of the layouts in kLayouts must stay
// within 0 to 3, whatever order the buttons are shown in.
size_t positionOf(SimulationLayoutType layout) { return static_cast<size_t>(layout); }

// Run detached by the buttons, so no caller waits for an error; it is caught and logged here. The
// layout is a by-value parameter and lives in the coroutine's own frame across the suspension.
QCoro::Task<> changeLayout(SimulationLayoutType layout) {
  try {
    auto holder = ProviderContainer::root().read(simulationProviderRefactored);
    co_await holder->changeLayout(layout);
  } catch (...) {
    devLogError("Error changing layout to " + iconName(layout) + ": " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace

SimulationLayoutControls::SimulationLayoutControls(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kSpacing);
  ButtonFactory::SvgActionOptions options;
  options.iconSize = kIconSize;
  options.isBackgroundTransparent = true;
  for (SimulationLayoutType layout : kLayouts) {
    auto* box = new QWidget(this);
    // Without this the box would not paint its Window palette colour, which is what recolour sets.
    box->setAutoFillBackground(true);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* button = ButtonFactory::createSvgActionButton([layout] { spawn(changeLayout(layout)); },
                                                        QString::fromStdString(iconName(layout)), options, box);
    inner->addWidget(button);
    row->addWidget(box);
    boxes_[positionOf(layout)] = box;
    buttons_[positionOf(layout)] = button;
  }
  // Set before the subscription and theme binding, since boxColor and showLayout compare against
  // current_.
  current_ = ProviderContainer::root().read(simulationProviderRefactored)->state().layout();
  stateSub_ = ProviderContainer::root().listen(simulationProviderRefactored, [this] {
    showLayout(ProviderContainer::root().read(simulationProviderRefactored)->state().layout());
  });
  bindTheme(this, [this](const ThemeColors&) { recolour(); });
}

ActionButton* SimulationLayoutControls::button(SimulationLayoutType layout) const {
  return buttons_[positionOf(layout)];
}

QColor SimulationLayoutControls::boxColor(SimulationLayoutType layout) const {
  return layout == current_ ? themeColors().hoverColor : themeColors().buttonColor;
}

void SimulationLayoutControls::showLayout(SimulationLayoutType layout) {
  // The subscription covers the whole simulation state, so many notifications may leave the layout
  // alone; those skip the repaint.
  if (layout == current_) return;
  current_ = layout;
  recolour();
}

void SimulationLayoutControls::recolour() {
  for (SimulationLayoutType layout : kLayouts) {
    QPalette palette = boxes_[positionOf(layout)]->palette();
    palette.setColor(QPalette::Window, boxColor(layout));
    boxes_[positionOf(layout)]->setPalette(palette);
  }
}

}  // namespace kv::simulation_grid
