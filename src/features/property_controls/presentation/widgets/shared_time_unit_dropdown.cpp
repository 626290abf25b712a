/*
 * Offers microseconds and milliseconds in a dropdown that mirrors the shared time unit provider. A
 * choice is written to the provider, whose change notice runs refresh(), so dropdowns listening to
 * it show the same unit.
 */
#include "features/property_controls/presentation/widgets/shared_time_unit_dropdown.h"

#include <QPointer>

#include "core/utils/app_log.h"
#include "presentation/theme/theme_colors.h"

namespace kv {

// An empty optional equals neither unit, so it is logged as "null" and becomes microseconds, like
// any other unit outside the two.
TimeUnit TimeUnitDropdownHelper::validateSelectedValue(std::optional<TimeUnit> unit) {
  if (unit == TimeUnit::microseconds || unit == TimeUnit::milliseconds) return *unit;
  const std::string text = unit ? toString(*unit) : "null";
  devLogInfo("Invalid selected value " + text + ", defaulting to microseconds", "TimeUnitShared");
  return TimeUnit::microseconds;
}

SharedTimeUnitDropdown::SharedTimeUnitDropdown(const QString& identity, double width, double height, double maxHeight,
                                               QWidget* parent)
    : ThemedDropdown<TimeUnit>(Config{}, parent), width_(width), height_(height), maxHeight_(maxHeight) {
  setObjectName(identity + "_time_unit_dropdown");
  // Turns null when the widget is destroyed, so a late notice does nothing.
  QPointer<SharedTimeUnitDropdown> self(this);
  unitSubscription_ = ProviderContainer::root().listen(timeUnitProvider, [self]() {
    if (self) self->refresh();
  });
  // The base class was given an empty config, so the first fill happens here.
  refresh();
}

void SharedTimeUnitDropdown::refresh() {
  Config config;
  config.value =
      TimeUnitDropdownHelper::validateSelectedValue(ProviderContainer::root().read(timeUnitProvider)->state());
  std::vector<DropdownMenuItem<TimeUnit>> items;
  for (TimeUnit unit : {TimeUnit::microseconds, TimeUnit::milliseconds}) {
    DropdownItemView view = DropdownItemView::plain(kv::label(unit));
    view.textStyle = AppTheme::contentStyle();
    items.push_back({unit, view});
  }
  config.items = std::move(items);
  // Captures nothing, so it doesn't depend on this widget's lifetime.
  config.onChanged = [](const TimeUnit& unit) { ProviderContainer::root().read(timeUnitProvider)->setUnit(unit); };
  config.width = width_;
  config.height = height_;
  config.maxHeight = maxHeight_;
  setConfig(std::move(config));
}

}  // namespace kv
