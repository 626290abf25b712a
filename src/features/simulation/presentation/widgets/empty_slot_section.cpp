/*
 * Fills an empty slot with the theme's primary colour and lays one button over it, resized along
 * with the section so that a press anywhere lands on the button.
 */
#include "features/simulation/presentation/widgets/empty_slot_section.h"

#include <QPainter>

#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv::simulation_grid {

EmptySlotSection::EmptySlotSection(std::function<void()> onPressed, QWidget* parent) : QWidget(parent) {
  ButtonFactory::SvgActionOptions options;
  options.iconSize = kIconSize;
  options.isBackgroundTransparent = false;
  button_ = ButtonFactory::createSvgActionButton(std::move(onPressed), "camera", options, this);
  bindTheme(this, [this](const ThemeColors&) { update(); });
}

void EmptySlotSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), themeColors().primaryColor);
}

void EmptySlotSection::resizeEvent(QResizeEvent*) {
  // No layout manages the button, so its size and position follow the section here.
  button_->setFixedSize(size());
  button_->move(0, 0);
}

}  // namespace kv::simulation_grid
