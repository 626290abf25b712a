/*
 * Finds the firmware key for a module by scanning the series in their stored order, and writes the
 * catalogue as text for logs.
 */
#include "features/firmware_management/domain/entities/camera_modules_entity.h"

#include <algorithm>

#include "features/firmware_management/domain/entities/entity_text.h"

namespace kv {

std::string CameraSeriesEntity::toString() const {
  return "CameraSeriesEntity(interface: " + interface + ", firmwareList: " + firmwareList +
         ", modules: " + listText(modules) + ")";
}

std::optional<std::string> CameraModulesEntity::getFirmwareListForCameraModule(const std::string& module) const {
  for (const auto& [name, entry] : series) {
    if (std::find(entry.modules.begin(), entry.modules.end(), module) != entry.modules.end()) {
      // The key is returned as stored, even when it is empty; nullopt means only that no series
      // lists the module.
      return entry.firmwareList;
    }
  }
  return std::nullopt;
}

std::string CameraModulesEntity::toString() const {
  std::string text = "CameraModulesEntity(series: {";
  bool first = true;
  for (const auto& [name, entry] : series) {
    if (!first) text += ", ";
    first = false;
    text += name + ": " + entry.toString();
  }
  return text + "})";
}

}  // namespace kv
