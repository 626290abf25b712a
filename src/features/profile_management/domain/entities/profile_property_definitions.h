#pragma once

#include <vector>

#include "features/property_controls/domain/entities/property_types.h"

namespace kv {

// The property types a profile records.
class ProfilePropertyDefinitions {
 public:
  // 26 ISP types with eHDR support, else the same less the five eHDR types (21).
  static std::vector<IspPropertyType> getIspPropertiesForCamera(bool supportsEhdr);
  // The 12 UVC types (hue, iris, focus, colour enable and roll are never recorded).
  static std::vector<UvcPropertyType> uvcProperties();
};

}  // namespace kv
