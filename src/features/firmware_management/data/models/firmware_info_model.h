#pragma once

#include <string>

#include "features/firmware_management/domain/entities/firmware_info_entity.h"

namespace kv {

// The firmware versions as the data layer reads them.
struct FirmwareInfoModel {
  std::string uvcFirmwareVersion;
  std::string ravnFirmwareVersion;
  std::string sensorFirmwareVersion;
  KyCameraInterfaceType interfaceType = KyCameraInterfaceType::usb;

  FirmwareInfoEntity toEntity() const {
    return {uvcFirmwareVersion, ravnFirmwareVersion, sensorFirmwareVersion, interfaceType};
  }
  bool operator==(const FirmwareInfoModel&) const = default;
};

}  // namespace kv
