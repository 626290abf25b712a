/*
 * Shows an ISP enumeration property as a label with a dropdown, with everything specific to one
 * property held in a definition. The static factories pair a camera with a ready definition, and
 * the constructor subscribes to that property's provider. Each notification runs refresh(), which
 * turns the notifier's state into a complete dropdown configuration. A choice travels the other
 * way, through choose() to the notifier's updateValue().
 */
#include "features/property_controls/presentation/widgets/isp_enum_dropdowns.h"

#include <QHBoxLayout>
#include <QPointer>

#include "core/platform/async.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "kovirasdk/ky_enums.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

// The initialiser is positional: its values must stay in the field order of
// IspEnumDropdownDefinition, with the fallback value and the height limit last.
IspEnumDropdownDefinition IspEnumDropdownDefinition::filter() {
  return {IspPropertyType::specialEffectMode,
          QStringLiteral("Filter"),
          QStringLiteral("Select Effect"),
          {{value(KyEffectMode::normal), QStringLiteral("Normal")},
           {value(KyEffectMode::blackWhite), QStringLiteral("Black and White")},
           {value(KyEffectMode::grayscale), QStringLiteral("Grayscale")},
           {value(KyEffectMode::negative), QStringLiteral("Negative")},
           {value(KyEffectMode::sketch), QStringLiteral("Sketch")}},
          value(KyEffectMode::normal),
          std::nullopt};
}

// Disable is also the fallback, so the row shows it while the property has no value.
IspEnumDropdownDefinition IspEnumDropdownDefinition::flickMode() {
  return {IspPropertyType::flickMode,
          QStringLiteral("Flick Mode"),
          QStringLiteral("Select Flicker"),
          {{value(KyFlickerMode::disable), QStringLiteral("Disable")},
           {value(KyFlickerMode::hz50), QStringLiteral("50Hz")},
           {value(KyFlickerMode::hz60), QStringLiteral("60Hz")},
           {value(KyFlickerMode::auto_), QStringLiteral("Auto")}},
          value(KyFlickerMode::disable),
          std::nullopt};
}

// Unlike the filter and flicker definitions, this one limits the menu height, to 150.
IspEnumDropdownDefinition IspEnumDropdownDefinition::flipMode() {
  return {IspPropertyType::flipMode,
          QStringLiteral("Flip Mode"),
          QStringLiteral("Select Flip"),
          {{value(KyFlipMode::normal), QStringLiteral("Normal")},
           {value(KyFlipMode::hMirror), QStringLiteral("Horizontal Flip")},
           {value(KyFlipMode::vMirror), QStringLiteral("Vertical Flip")},
           {value(KyFlipMode::rotate180), QStringLiteral("Rotate 180°")}},
          value(KyFlipMode::normal),
          150.0};
}

// An absent value and an unlisted one both give fallbackValue. In the definitions above the
// fallback is itself an entry, so the result can be found in the menu. For flipMode, a value
// outside its four entries gives KyFlipMode::normal.
int IspEnumDropdownDefinition::selectedValue(std::optional<int> current) const {
  if (!current) return fallbackValue;
  for (const IspEnumEntry& entry : entries) {
    if (entry.sdkValue == *current) return entry.sdkValue;
  }
  return fallbackValue;
}

IspEnumDropdown* IspEnumDropdown::filter(const CameraEntity& camera, QWidget* parent) {
  return new IspEnumDropdown(camera, IspEnumDropdownDefinition::filter(), parent);
}
IspEnumDropdown* IspEnumDropdown::flickMode(const CameraEntity& camera, QWidget* parent) {
  return new IspEnumDropdown(camera, IspEnumDropdownDefinition::flickMode(), parent);
}
IspEnumDropdown* IspEnumDropdown::flipMode(const CameraEntity& camera, QWidget* parent) {
  return new IspEnumDropdown(camera, IspEnumDropdownDefinition::flipMode(), parent);
}

// Both arguments are moved into members, so the body must read camera_ and definition_, not the
// parameters.
IspEnumDropdown::IspEnumDropdown(CameraEntity camera, IspEnumDropdownDefinition definition, QWidget* parent)
    : QWidget(parent), camera_(std::move(camera)), definition_(std::move(definition)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The leading stretch takes the spare width and pushes the label and dropdown to the end of the
  // row.
  row->addStretch(1);
  label_ = new ElidedLabel(definition_.label, ControlModeTheme::contentStyle(), this);
  row->addWidget(label_);
  row->addSpacing(kGap);
  // Starts with an empty configuration. The refresh() at the end of the constructor supplies the
  // items and the value.
  dropdown_ = new ThemedDropdown<int>({}, this);
  dropdown_->setObjectName(definition_.label);
  row->addWidget(dropdown_);

  QPointer<IspEnumDropdown> self(this);
  stateSubscription_ = ProviderContainer::root().listen(propertyProvider(ispKey(camera_, definition_.type)), [self]() {
    if (self) self->refresh();
  });
  refresh();
}

QString IspEnumDropdown::labelText() const { return label_->text(); }

// Rebuilds the whole configuration from the notifier's current state, so no earlier item, value or
// loading flag has to be tracked here.
void IspEnumDropdown::refresh() {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, definition_.type))));
  // Stays empty without a notifier or a property, which makes selectedValue() choose the fallback.
  std::optional<int> current;
  bool loading = false;
  if (holder) {
    const BasePropertyState& state = holder->state();
    if (state.property) current = state.property->value();
    loading = state.isLoading;
  }
  ThemedDropdown<int>::Config config;
  // This affects the display alone. Falling back does not change the property.
  config.value = definition_.selectedValue(current);
  std::vector<DropdownMenuItem<int>> items;
  for (const IspEnumEntry& entry : definition_.entries)
    items.push_back(DropdownMenuItem<int>::text(entry.sdkValue, entry.text));
  config.items = std::move(items);
  QPointer<IspEnumDropdown> self(this);
  // The callback receives the entry's SDK value, since that is what each menu item was created
  // with.
  config.onChanged = [self](const int& sdkValue) {
    if (self) self->choose(sdkValue);
  };
  config.hint = definition_.hint;
  config.isLoading = loading;
  config.width = kDropdownWidth;
  config.height = kDropdownHeight;
  config.maxHeight = definition_.maxHeight;
  dropdown_->setConfig(std::move(config));
}

// Does not touch the dropdown. The subscription brings the notifier's new state back through
// refresh().
void IspEnumDropdown::choose(int sdkValue) {
  auto holder = std::dynamic_pointer_cast<IspPropertyNotifier>(
      ProviderContainer::root().read(propertyProvider(ispKey(camera_, definition_.type))));
  if (holder) spawn(holder->updateValue(sdkValue));
}

}  // namespace kv
