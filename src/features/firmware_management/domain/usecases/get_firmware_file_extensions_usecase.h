#pragma once

#include <string>
#include <utility>
#include <vector>

#include "features/firmware_management/domain/entities/firmware_type.h"

namespace kv {

// The file dialog's title and allowed extensions for a custom update of a firmware kind.
class GetFirmwareFileExtensionsUseCase {
 public:
  // UVC kinds: "Select UVC Firmware (.img)" with "img"; ravn and sensor: "Select Firmware (.bin)"
  // with "bin".
  std::pair<std::string, std::vector<std::string>> call(FirmwareType firmwareType) const {
    if (isUvcFirmware(firmwareType)) return {"Select UVC Firmware (.img)", {"img"}};
    return {"Select Firmware (.bin)", {"bin"}};
  }
};

}  // namespace kv
