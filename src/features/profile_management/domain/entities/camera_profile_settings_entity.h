#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_format_entity.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// The stream format a profile was captured with.
struct CameraProfileSettingsEntity {
  int framerate = 30;
  int height = 1080;
  // The upper-case format name ("MJPG", "YUY2").
  std::string pixelFormat = "MJPG";
  int width = 1920;

  // The index of the first format of the list with this image format, size and rate; none when
  // no entry matches.
  std::optional<int> findMatchingFormatIndex(const std::vector<CameraFormatEntity>& formatList) const;

  bool operator==(const CameraProfileSettingsEntity&) const = default;
};

// The SDK image format of a pixel format text, by its upper-case label; `none` for any other text.
KyImageFormat imageFormatOfPixelFormat(const std::string& pixelFormat);

}  // namespace kv
