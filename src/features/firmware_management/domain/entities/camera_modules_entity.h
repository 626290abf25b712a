#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/platform/insertion_ordered_map.h"

namespace kv {

// One camera series of the module catalogue: its interface (kept as written), the
// firmware-catalogue key of its UVC firmware and its UVC module names.
struct CameraSeriesEntity {
  std::string interface;
  std::string firmwareList;
  std::vector<std::string> modules;

  std::string toString() const;
  bool operator==(const CameraSeriesEntity&) const = default;
};

// The camera-module catalogue: series by name, in document order.
struct CameraModulesEntity {
  InsertionOrderedMap<std::string, CameraSeriesEntity> series;

  // The firmwareList key of the first series whose modules contain exactly `module`.
  std::optional<std::string> getFirmwareListForCameraModule(const std::string& module) const;

  std::string toString() const;
  bool operator==(const CameraModulesEntity&) const = default;
};

}  // namespace kv
