#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_format_entity.h"
#include "features/camera_management/domain/entities/preferred_stream_format.h"

namespace kv {

// Stateless helpers about cameras: the start format of a newly selected camera and the reading of
// discovery entries ("<camera name> (<device path>)").
class CameraUtils {
 public:
  // The index of the format a camera starts streaming with: the preferred stream format at a
  // preferred resolution, then that format at any resolution, then any YUY2/UYVY/NV12/MJPG format
  // at a preferred resolution, then the smallest of those; 0 for an empty list or none of them.
  static int selectOptimalFormatIndex(const std::vector<CameraFormatEntity>& formats);

  // The device path in the entry's final parenthesised group, when it begins "/dev/" or "\\?\usb#".
  static std::optional<std::string> extractDevicePath(const std::string& entry);
  // The text before the final parenthesised group, trimmed; the trimmed entry when it has none.
  static std::string extractCameraName(const std::string& entry);
  // Device paths of `previous` that are missing from `current`.
  static std::set<std::string> getDisconnectedCameras(const std::vector<std::string>& previous,
                                                      const std::vector<std::string>& current);
  static bool isCameraAvailableByDevicePath(const std::string& devicePath, const std::vector<std::string>& entries);
  static std::optional<int> findCameraIndexByDevicePath(const std::string& devicePath,
                                                        const std::vector<std::string>& entries);

  // Where the preferred stream format comes from: by default the options preferences service of
  // the service locator, nothing while it is not initialised. It may throw; the choice then falls
  // back to the resolution order. Tests install their own; an empty function restores the default.
  using PreferredStreamFormatReader = std::function<std::optional<PreferredStreamFormat>()>;
  static void setPreferredStreamFormatReader(PreferredStreamFormatReader reader);
};

}  // namespace kv
