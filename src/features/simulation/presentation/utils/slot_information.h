#pragma once

// What an occupied grid slot writes about its camera: the name, the configuration line, the
// information rows by interface type, and the frame-rate text.

#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/simulation/domain/entities/camera_config.h"

namespace kv {

struct SlotInformationRow {
  std::string label;
  std::string value;

  // "<label>: <value>".
  std::string text() const { return label + ": " + value; }
  bool operator==(const SlotInformationRow&) const = default;
};

struct SlotInformation {
  // The display name, or the device name when there is none.
  static std::string cameraName(const CameraEntity& camera);
  // "Profile: <name>" for a named profile configuration, else the type's display name.
  static std::string configurationLine(const CameraConfig& config);
  // The rows of the camera's interface type, "N/A" where a value is missing.
  static std::vector<SlotInformationRow> rows(const CameraEntity& camera, const CameraConfig& config);
  // How many rows the left and the right column hold when stacked (the left one rounded up).
  static std::pair<int, int> columnSplit(int rowCount);
  // "<rate with one decimal> FPS".
  static QString fpsText(double fps);
};

}  // namespace kv
