/*
 * Derives plain values from a profile state, falling back to -1, false or an empty list when it
 * holds no set.
 */
#include "features/profile_management/presentation/providers/profile_state.h"

namespace kv::profile_state {

int defaultProfileIndex(const ProfileSetState& state) {
  return state.hasData() && state.profileSet() ? state.profileSet()->defaultProfileIndex : -1;
}

bool selectedProfileActivatable(const ProfileSetState& state) {
  if (!state.hasData() || !state.profileSet()) return false;
  const CameraProfileEntity& set = *state.profileSet();
  const int index = set.defaultProfileIndex;
  // The range test must come before the subscript: with 3 profiles, 0 to 2 pass, while -1 and 3
  // give false.
  return index >= 0 && index < static_cast<int>(set.profiles.size()) &&
         set.profiles[static_cast<size_t>(index)].settings.has_value();
}

std::vector<std::string> profileNames(const ProfileSetState& state) {
  return state.hasData() && state.profileSet() ? state.profileSet()->profileNames() : std::vector<std::string>{};
}

}  // namespace kv::profile_state
