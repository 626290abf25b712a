#pragma once

#include <string>
#include <vector>

#include "features/firmware_management/domain/entities/firmware_item_entity.h"

namespace kv {

// Whether a camera runs the latest release: its version compared with the first release of the
// list (the first stable one, a beta one only when there is no stable one).
class DetermineLatestFirmwareVersionUseCase {
 public:
  // False without releases or with a blank current version; else true when the trimmed current
  // version compares at or above the first release's trimmed version.
  bool call(const std::string& currentVersion, const std::vector<FirmwareItemEntity>& items) const;

  // Point-separated integer parts compared from the left, the shorter padded with zeros; when
  // any part of either is no integer, the whole texts compared by code unit. Negative, zero or
  // positive.
  static int compareVersions(const std::string& a, const std::string& b);
};

}  // namespace kv
