#pragma once

#include <QWidget>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/property_controls/presentation/strategies/mode_toggle_strategies.h"

namespace kv {

class ModeToggleButton;

// The toggle of a strategy: a ModeToggleButton that follows the strategy's holders in place.
class StrategyModeToggle : public QWidget {
  Q_OBJECT
 public:
  StrategyModeToggle(ProviderContainer& ref, ModeToggleModel model, QWidget* parent = nullptr);
  ModeToggleButton* button() const { return button_; }

 private:
  void refresh();

  ModeToggleModel model_;
  ModeToggleButton* button_ = nullptr;
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
