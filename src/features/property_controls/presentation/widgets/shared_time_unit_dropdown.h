#pragma once

#include <QString>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/property_controls/presentation/providers/time_unit_provider.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

namespace kv {

struct TimeUnitDropdownHelper {
  // The unit when it is one of the two entries; otherwise logs and gives microseconds.
  static TimeUnit validateSelectedValue(std::optional<TimeUnit> unit);
};

// The unit dropdown that every exposure view shares: choosing an entry changes the unit
// everywhere at once. Its object name is the identity followed by "_time_unit_dropdown".
class SharedTimeUnitDropdown : public ThemedDropdown<TimeUnit> {
 public:
  SharedTimeUnitDropdown(const QString& identity, double width = 75, double height = 45, double maxHeight = 90,
                         QWidget* parent = nullptr);

 private:
  void refresh();

  double width_;
  double height_;
  double maxHeight_;
  ProviderSubscription unitSubscription_;
};

}  // namespace kv
