#pragma once

#include <string>
#include <vector>

#include "features/profile_management/domain/entities/profile_entity.h"

namespace kv {

// The profile set of one camera, keyed in the store by the camera's SDK device name.
struct CameraProfileEntity {
  std::string deviceName{};
  // The selected profile's index in `profiles`.
  int defaultProfileIndex = 0;
  std::vector<ProfileEntity> profiles{};

  // The profiles' names, in order.
  std::vector<std::string> profileNames() const;

  bool operator==(const CameraProfileEntity&) const = default;
};

}  // namespace kv
