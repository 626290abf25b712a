#pragma once

#include <string>

#include "kovirasdk/ky_enums.h"

namespace kv {

// The firmware versions read from one camera (empty text when absent): the UVC and sensor
// firmware of a USB camera, the RAVN firmware of a MIPI CSI-2 camera.
struct FirmwareInfoEntity {
  std::string uvcFirmwareVersion{};
  std::string ravnFirmwareVersion{};
  std::string sensorFirmwareVersion{};
  KyCameraInterfaceType interfaceType = KyCameraInterfaceType::usb;

  // "FirmwareInfoEntity(uvcFirmwareVersion: ..., ravnFirmwareVersion: ..., sensorFirmwareVersion:
  // ..., interfaceType: KyCameraInterfaceType.usb)".
  std::string toString() const;
  bool operator==(const FirmwareInfoEntity&) const = default;
};

}  // namespace kv
