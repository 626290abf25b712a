#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "core/platform/state/async_value.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button_config.h"

namespace kv {

class ModeToggleButton;

// What the switch shows for a state of the main camera.
struct ControlModeToggleLook {
  bool shown = false;
  bool enabled = false;
  std::optional<int> selectedIndex;  // 0 "UVC", 1 "ISP"
  QString identity;                  // "control_mode_uvc", "control_mode_isp", "control_mode_disabled"
  bool operator==(const ControlModeToggleLook&) const = default;
};

// The "UVC" / "ISP" switch of the main camera's control mode, in the Control Mode title bar.
// MIPI CSI-2 cameras have only the ISP path: the switch is disabled for them.
class ControlModeToggle : public QWidget {
  Q_OBJECT
 public:
  static ControlModeToggleLook lookFor(const AsyncValue<std::optional<CameraEntity>>& mainCamera);

  explicit ControlModeToggle(QWidget* parent = nullptr);

  // The switch for the current mode (hidden while the main camera is in error). A new one is
  // made whenever its identity changes, so nothing carries over from the previous mode.
  ModeToggleButton* button() const { return button_; }
  bool isSwitchShown() const;

  QSize sizeHint() const override;

 private:
  void refresh();
  void replaceButton(const QString& identity, ModeToggleButtonConfig config);

  ModeToggleButton* button_ = nullptr;
  ProviderSubscription cameraSubscription_;
};

}  // namespace kv
