#pragma once

#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"

namespace kv {

// The UVC kind of a camera by the prefix of its UVC module: "WRS-" uvcRavn, "UVC-PRX-JD2-"
// uvcPrxJd2, "UVC-PRX3-" uvcPrx, anything else (and no camera or module) uvcWrc.
FirmwareType determineUvcFirmwareType(const std::optional<CameraEntity>& camera);

// The module name a release lookup uses: the UVC module for a UVC kind, the sensor module for
// ravn and sensor; the simplified device name (logged) when that one is missing or empty.
std::string getCameraModule(const CameraEntity& camera, FirmwareType firmwareType);

}  // namespace kv
