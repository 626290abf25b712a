#pragma once

#include <vector>

#include "features/profile_management/domain/entities/isp_profile_settings_entity.h"
#include "features/profile_management/domain/entities/uvc_profile_settings_entity.h"
#include "features/property_controls/domain/entities/property_types.h"

namespace kv {

// Turns property values read from a camera into a profile's value set.
template <class Property, class Settings>
class ProfilePropertyConverter {
 public:
  virtual ~ProfilePropertyConverter() = default;
  virtual Settings propertiesToProfileSettings(const std::vector<Property>& properties) const = 0;
};

// All fourteen values: each from its property (a later entity of a type wins), 0 for a type not
// given; the two mode keys take the mode (1 auto, 0 manual). Entities of ISP types are ignored.
class UvcProfilePropertyConverter : public ProfilePropertyConverter<BasePropertyEntity, UvcProfileSettingsEntity> {
 public:
  UvcProfileSettingsEntity propertiesToProfileSettings(
      const std::vector<BasePropertyEntity>& properties) const override;
};

// The twenty-six property values, 0 for a type not given, and "MaxFPS" 0. Entities of UVC types
// are ignored.
class IspProfilePropertyConverter : public ProfilePropertyConverter<BasePropertyEntity, IspProfileSettingsEntity> {
 public:
  IspProfileSettingsEntity propertiesToProfileSettings(
      const std::vector<BasePropertyEntity>& properties) const override;
};

}  // namespace kv
