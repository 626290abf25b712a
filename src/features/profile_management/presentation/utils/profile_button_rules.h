#pragma once

#include "core/platform/state/async_value.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/presentation/providers/profile_state.h"

namespace kv {

// Which parts of the profile panel can be used.
struct ProfilePanelControls {
  // The dropdown with its rename button, else the inactive box.
  bool dropdown = false;
  bool add = false;
  bool remove = false;
  bool activate = false;
  bool save = false;
  bool operator==(const ProfilePanelControls&) const = default;
};

namespace profile_panel {

// The main camera when it is ready (data with an initialised camera).
std::optional<CameraEntity> readyCamera(const AsyncValue<std::optional<CameraEntity>>& camera);
// Whether the set's selected index names one of its profiles.
bool validIndex(const ProfileSetState& profiles);
ProfilePanelControls controls(const AsyncValue<std::optional<CameraEntity>>& camera, const ProfileSetState& profiles);

}  // namespace profile_panel
}  // namespace kv
