#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "features/camera_management/domain/entities/camera_format_entity.h"

namespace kv {

// A stream format in its map form {"mediatypeIdx", "width", "height", "framerate", "format"}.
class CameraFormatModel : public CameraFormatEntity {
 public:
  using CameraFormatEntity::CameraFormatEntity;

  // A missing or null key reads as 0; "format" is a KyImageFormat code (unknown codes give none).
  // A value of another type throws std::invalid_argument.
  static CameraFormatModel fromMap(const nlohmann::ordered_json& map);
  static std::vector<CameraFormatModel> fromMapList(const std::vector<nlohmann::ordered_json>& maps);

  nlohmann::ordered_json toJson() const;
  CameraFormatEntity toEntity() const { return *this; }
};

}  // namespace kv
