#include "features/firmware_management/presentation/providers/firmware_load_params.h"

#include <functional>

namespace kv {

std::size_t FirmwareLoadParamsHash::operator()(const FirmwareLoadParams& params) const {
  std::size_t hash = std::hash<int>()(static_cast<int>(params.firmwareType));
  hash = hash * 31 + std::hash<std::string>()(params.moduleName);
  return hash * 31 + std::hash<bool>()(params.includeBeta);
}

std::string toString(FirmwareAvailability value) {
  switch (value) {
    case FirmwareAvailability::available:
      return "FirmwareAvailability.available";
    case FirmwareAvailability::loading:
      return "FirmwareAvailability.loading";
    case FirmwareAvailability::unavailable:
      return "FirmwareAvailability.unavailable";
  }
  return "";
}

}  // namespace kv
