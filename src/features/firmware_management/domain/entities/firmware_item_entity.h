#pragma once

#include <optional>
#include <string>
#include <vector>

#include "features/firmware_management/domain/entities/firmware_type.h"

namespace kv {

// One catalogue release. `firmwareType` is left empty by the catalogue reader; `isBeta` is false
// as read from a pool and true on the copies that beta lookups return.
struct FirmwareItemEntity {
  std::string version;
  std::string url;
  std::string date;
  std::vector<std::string> note;
  std::optional<FirmwareType> firmwareType;
  bool isBeta = false;

  FirmwareItemEntity asBeta() const;
  // "FirmwareItemEntity(version: ..., url: ..., date: ..., note: [...], firmwareType: null, isBeta: false)".
  std::string toString() const;
  bool operator==(const FirmwareItemEntity&) const = default;
};

}  // namespace kv
