#include "features/profile_management/presentation/utils/profile_button_rules.h"

namespace kv::profile_panel {

std::optional<CameraEntity> readyCamera(const AsyncValue<std::optional<CameraEntity>>& camera) {
  if (!camera.hasData() || !camera.value() || !camera.value()->isInitialized()) return std::nullopt;
  return camera.value();
}

bool validIndex(const ProfileSetState& profiles) {
  const int index = profile_state::defaultProfileIndex(profiles);
  return profiles.profileSet() && index >= 0 && index < static_cast<int>(profiles.profileSet()->profiles.size());
}

ProfilePanelControls controls(const AsyncValue<std::optional<CameraEntity>>& camera, const ProfileSetState& profiles) {
  ProfilePanelControls out;
  if (!readyCamera(camera)) return out;
  out.add = true;
  out.dropdown = profiles.hasData() && profiles.profileSet() && !profiles.profileSet()->profiles.empty();
  out.remove = out.save = validIndex(profiles);
  out.activate = profile_state::selectedProfileActivatable(profiles);
  return out;
}

}  // namespace kv::profile_panel
