/*
 * Writes the camera's versions as one line of text.
 */
#include "features/firmware_management/domain/entities/firmware_info_entity.h"

namespace kv {

std::string FirmwareInfoEntity::toString() const {
  // The `kv::` is needed because the member toString hides the namespace's function of that name.
  return "FirmwareInfoEntity(uvcFirmwareVersion: " + uvcFirmwareVersion +
         ", ravnFirmwareVersion: " + ravnFirmwareVersion + ", sensorFirmwareVersion: " + sensorFirmwareVersion +
         ", interfaceType: " + kv::toString(interfaceType) + ")";
}

}  // namespace kv
