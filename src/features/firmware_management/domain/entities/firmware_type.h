#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The kinds of firmware, in declaration order. The first five are the UVC kinds (written by the
// UVC update); ravn and sensor are written by the sensor update.
enum class FirmwareType { uvcWrc, uvcQor, uvcRavn, uvcPrx, uvcPrxJd2, ravn, sensor };

// "UVC", "UVC QOR", ..., "RAVN", "Sensor".
std::string displayName(FirmwareType type);
// "UVC Firmware Update", ..., "Sensor Firmware Update".
std::string dialogTitle(FirmwareType type);
// The firmware-catalogue key ("uvc_firmware", ..., "isp_firmware" for ravn and sensor).
std::string catalogueKey(FirmwareType type);
// The catalogue key followed by "_pool".
std::string poolKey(FirmwareType type);
// "img" for the UVC kinds, "bin" for ravn and sensor.
std::string fileExtension(FirmwareType type);
bool isUvcFirmware(FirmwareType type);
// The kind a catalogue key names ("isp_firmware" gives sensor); none for any other key.
std::optional<FirmwareType> firmwareTypeFromFirmwareListKey(std::string_view key);
// "uvcWrc", ...
std::string memberName(FirmwareType type);
// "FirmwareType.uvcWrc", ...
std::string toString(FirmwareType type);

}  // namespace kv
