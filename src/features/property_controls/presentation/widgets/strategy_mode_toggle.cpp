/*
 * Keeps one toggle button in step with a strategy's model: each watched key triggers refresh,
 * which asks the model for a new config and hands it to the existing button, so the widget is
 * never rebuilt.
 */
#include "features/property_controls/presentation/widgets/strategy_mode_toggle.h"

#include <QPointer>
#include <QVBoxLayout>

#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button.h"

namespace kv {

StrategyModeToggle::StrategyModeToggle(ProviderContainer& ref, ModeToggleModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  button_ = new ModeToggleButton(model_.config(), this);
  layout->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignTop);
  // The QPointer turns null once the widget is destroyed, so a late notification does nothing.
  QPointer<StrategyModeToggle> self(this);
  for (const PropertyKey& key : model_.watchedKeys) {
    subscriptions_.push_back(ref.listen(propertyProvider(key), [self]() {
      if (self) self->refresh();
    }));
  }
  refresh();
}

void StrategyModeToggle::refresh() { button_->setConfig(model_.config()); }

QWidget* ModeToggleStrategy::buildModeToggle(ProviderContainer& ref, const CameraEntity& camera,
                                             QWidget* parent) const {
  std::optional<ModeToggleModel> toggle = model(ref, camera);
  // No model for this camera means no widget, and the caller must accept null.
  if (!toggle) return nullptr;
  return new StrategyModeToggle(ref, std::move(*toggle), parent);
}

}  // namespace kv
