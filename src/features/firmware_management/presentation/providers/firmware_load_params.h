#pragma once

#include <cstddef>
#include <string>
#include <tuple>

#include "features/firmware_management/domain/entities/firmware_type.h"

namespace kv {

// The key of a release lookup: the firmware kind, the module name and the beta switch.
struct FirmwareLoadParams {
  FirmwareType firmwareType = FirmwareType::uvcWrc;
  std::string moduleName;
  // True while developer mode is on.
  bool includeBeta = false;

  bool operator==(const FirmwareLoadParams&) const = default;
  bool operator<(const FirmwareLoadParams& other) const {
    return std::tie(firmwareType, moduleName, includeBeta) <
           std::tie(other.firmwareType, other.moduleName, other.includeBeta);
  }
};

struct FirmwareLoadParamsHash {
  std::size_t operator()(const FirmwareLoadParams& params) const;
};

enum class FirmwareAvailability { available, loading, unavailable };

// "FirmwareAvailability.available", ...
std::string toString(FirmwareAvailability value);

}  // namespace kv
