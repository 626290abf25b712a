#pragma once

// The rules of the streaming format panel: which formats are offered, the order of resolutions
// and frame rates, and which list entry a change of one choice selects. Pure, over one list.

#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_format_entity.h"

namespace kv {

class CameraFormatSelector {
 public:
  explicit CameraFormatSelector(std::vector<CameraFormatEntity> formats) : formats_(std::move(formats)) {}

  const std::vector<CameraFormatEntity>& formats() const { return formats_; }

  // Keys of the YUY2, UYVY, NV12 and MJPG entries, without repeats, in ascending text order.
  std::vector<std::string> availableFormats() const;
  // Resolution keys of a format by width, then height, first of repeats kept.
  std::vector<std::string> getResolutionsForFormat(const std::string& format) const;
  // Frame rates of a format and resolution, without repeats, highest first.
  std::vector<int> getFrameRatesForFormatAndResolution(const std::string& format, const std::string& resolution) const;

  // A new format: the current resolution and frame rate when offered, else the nearest rate at
  // that resolution, else the format's first entry.
  std::optional<int> selectFormatByTypeWithPreferences(std::optional<int> currentFrameRate,
                                                       const std::optional<std::string>& currentResolution,
                                                       const std::string& format) const;
  // A new resolution: the entry of the current format nearest to the current frame rate.
  std::optional<int> selectFormatByResolution(const std::string& format, const std::string& resolution,
                                              std::optional<int> currentFrameRate) const;
  // A new frame rate: the entry with exactly that rate at the current format and resolution.
  std::optional<int> findExactMatch(const std::string& format, int frameRate, const std::string& resolution) const;

  // The format key of an entry ("MJPG").
  static std::string formatKey(const CameraFormatEntity& entry) { return entry.formatDisplayName(); }

 private:
  // Of the given indices, the one whose rate is nearest to `rate`; earlier wins ties.
  std::optional<int> nearestRate(const std::vector<int>& indices, int rate) const;

  std::vector<CameraFormatEntity> formats_;
};

}  // namespace kv
