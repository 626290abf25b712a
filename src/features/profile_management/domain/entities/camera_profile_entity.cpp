/*
 * Copies the profiles' names in order, so the name at position i belongs to profiles[i].
 */
#include "features/profile_management/domain/entities/camera_profile_entity.h"

namespace kv {

std::vector<std::string> CameraProfileEntity::profileNames() const {
  std::vector<std::string> names;
  names.reserve(profiles.size());
  for (const ProfileEntity& profile : profiles) names.push_back(profile.profileName);
  return names;
}

}  // namespace kv
