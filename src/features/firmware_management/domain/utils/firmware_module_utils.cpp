#include "features/firmware_management/domain/utils/firmware_module_utils.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/utils/app_log.h"

namespace kv {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

FirmwareType determineUvcFirmwareType(const std::optional<CameraEntity>& camera) {
  if (!camera || !camera->uvcModule()) return FirmwareType::uvcWrc;
  static constexpr std::array<std::pair<std::string_view, FirmwareType>, 3> kPrefixes{{
      {"WRS-", FirmwareType::uvcRavn},
      {"UVC-PRX-JD2-", FirmwareType::uvcPrxJd2},
      {"UVC-PRX3-", FirmwareType::uvcPrx},
  }};
  for (const auto& [prefix, type] : kPrefixes) {
    if (startsWith(*camera->uvcModule(), prefix)) return type;
  }
  return FirmwareType::uvcWrc;
}

std::string getCameraModule(const CameraEntity& camera, FirmwareType firmwareType) {
  const std::optional<std::string>& module = isUvcFirmware(firmwareType) ? camera.uvcModule() : camera.sensorModule();
  if (module && !module->empty()) return *module;
  devLogInfo("Module name not available for " + displayName(firmwareType) + ", falling back to device name",
             "FirmwareInformationContent");
  return camera.simplifiedDeviceName();
}

}  // namespace kv
