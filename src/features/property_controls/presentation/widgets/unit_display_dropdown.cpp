/*
 * Lays out a label, the shared unit dropdown and a live readout for one camera. A change of the
 * unit, the live values or the exposure property leads to refresh, which reads the unit and live
 * values anew and formats them with liveText. The dropdown needs no direct link to the readout,
 * since both meet in the shared unit provider.
 */
#include "features/property_controls/presentation/widgets/unit_display_dropdown.h"

#include <QHBoxLayout>
#include <QPointer>

#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/utils/device_path_hash.h"
#include "features/property_controls/presentation/widgets/shared_time_unit_dropdown.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

QString UnitDisplayDropdown::liveText(const RealtimeExposureGainState& state, TimeUnit unit) {
  if (!state.exposureTime || !state.gain) return QStringLiteral("--");
  // The source value is in microseconds; three decimals keep single microseconds visible, so 250
  // becomes "0.250 ms".
  const QString duration = unit == TimeUnit::milliseconds ? QString::number(*state.exposureTime * 0.001, 'f', 3) + " ms"
                                                          : QString::number(*state.exposureTime) + " us";
  return "Duration: " + duration + "/Gain: " + QString::number(*state.gain);
}

UnitDisplayDropdown::UnitDisplayDropdown(CameraEntity camera, QWidget* parent)
    : QWidget(parent), camera_(std::move(camera)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  unitLabel_ = new ElidedLabel("Unit", AppTheme::contentStyle(), this);
  unitLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  unitLabel_->setFixedWidth(kLabelWidth);
  row->addWidget(unitLabel_);
  row->addSpacing(kGap);
  // The hash of the device path ties the dropdown's object name to its camera without putting the
  // raw path in it.
  dropdown_ = new SharedTimeUnitDropdown("unit_display_" + QString::fromStdString(devicePathHash(camera_.devicePath())),
                                         75, 45, 90, this);
  row->addWidget(dropdown_);
  live_ = new ElidedLabel({}, ControlModeTheme::propertyValueStyle().withColor(argb(colors::kAccentOrange)), this);
  live_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(live_, 1);

  auto& root = ProviderContainer::root();
  QPointer<UnitDisplayDropdown> self(this);
  const auto refreshLater = [self]() {
    if (self) self->refresh();
  };
  unitSubscription_ = root.listen(timeUnitProvider, refreshLater);
  liveSubscription_ = root.listen(realtimeExposureGainProvider(camera_), refreshLater);
  // This subscription only prompts a redraw; refresh takes the exposure time from the live state,
  // not from this property.
  exposureSubscription_ = root.listen(propertyProvider(ispKey(camera_, IspPropertyType::exposureTime)), refreshLater);
  // Fills the readout at once, without waiting for a first notification.
  refresh();
}

void UnitDisplayDropdown::refresh() {
  auto& root = ProviderContainer::root();
  live_->setText(
      liveText(root.read(realtimeExposureGainProvider(camera_))->state(), root.read(timeUnitProvider)->state()));
}

}  // namespace kv
