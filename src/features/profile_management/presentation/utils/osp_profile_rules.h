#pragma once

#include <optional>
#include <vector>

#include "core/platform/state/async_value.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"

namespace kv {

// What the on-sensor profile panel shows and allows.
struct OspPanelControls {
  // The switch shows on (the flag is not disabled).
  bool switchOn = false;
  // The switch takes input (the camera is ready).
  bool switchUsable = false;
  // Activate, Save and Clear can be pressed.
  bool buttons = false;
  // The buttons carry the hint to start streaming.
  bool streamingHint = false;
  bool operator==(const OspPanelControls&) const = default;
};

namespace osp_panel {

inline constexpr const char* kStreamingHint = "Please start streaming to set OSP profile";

// `streaming`: whether the camera's device path streams.
OspPanelControls controls(const AsyncValue<std::optional<CameraEntity>>& camera, bool streaming);
// The UVC properties Clear resets, in order: the adjustable ones of the white balance, exposure
// and image groups, exposure and gain first.
std::vector<UvcPropertyType> uvcResetOrder();

}  // namespace osp_panel
}  // namespace kv
