#pragma once

#include <QString>
#include <QWidget>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/presentation/providers/realtime_exposure_gain_provider.h"
#include "features/property_controls/presentation/providers/time_unit_provider.h"

namespace kv {

class ElidedLabel;
class SharedTimeUnitDropdown;

// The row of the automatic exposure mode: "Unit", the shared unit dropdown and the camera's live
// exposure time and gain.
class UnitDisplayDropdown : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLabelWidth = 65;
  static constexpr int kGap = 16;

  // "--" until both values are known; else "Duration: 16666 us/Gain: 8" or
  // "Duration: 16.666 ms/Gain: 8".
  static QString liveText(const RealtimeExposureGainState& state, TimeUnit unit);

  explicit UnitDisplayDropdown(CameraEntity camera, QWidget* parent = nullptr);

  ElidedLabel* unitLabel() const { return unitLabel_; }
  SharedTimeUnitDropdown* unitDropdown() const { return dropdown_; }
  ElidedLabel* liveLabel() const { return live_; }

 private:
  void refresh();

  CameraEntity camera_;
  ElidedLabel* unitLabel_ = nullptr;
  SharedTimeUnitDropdown* dropdown_ = nullptr;
  ElidedLabel* live_ = nullptr;
  ProviderSubscription unitSubscription_;
  ProviderSubscription liveSubscription_;
  ProviderSubscription exposureSubscription_;
};

}  // namespace kv
