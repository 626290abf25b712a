#include "features/firmware_management/domain/usecases/determine_latest_firmware_version_usecase.h"

#include <algorithm>

#include "core/utils/version_parts.h"

namespace kv {

bool DetermineLatestFirmwareVersionUseCase::call(const std::string& currentVersion,
                                                 const std::vector<FirmwareItemEntity>& items) const {
  const std::string current = trimmedText(currentVersion);
  if (items.empty() || current.empty()) return false;
  return compareVersions(current, trimmedText(items.front().version)) >= 0;
}

int DetermineLatestFirmwareVersionUseCase::compareVersions(const std::string& a, const std::string& b) {
  auto left = integerVersionParts(a);
  auto right = integerVersionParts(b);
  if (!left || !right) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  left->resize(std::max(left->size(), right->size()), 0);
  right->resize(left->size(), 0);
  for (std::size_t i = 0; i < left->size(); ++i) {
    if ((*left)[i] != (*right)[i]) return (*left)[i] < (*right)[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace kv
