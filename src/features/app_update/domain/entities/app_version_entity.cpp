/*
 * Compares the two versions number by number and prints the entity; the download address and
 * minimum version do not affect the answer.
 */
#include "features/app_update/domain/entities/app_version_entity.h"

#include <algorithm>

#include "core/utils/version_parts.h"

namespace kv {

bool AppVersionEntity::isUpdateAvailable() const {
  auto latest = integerVersionParts(latestVersion);
  auto current = integerVersionParts(currentVersion);
  if (!latest || !current) return false;
  const std::size_t length = std::max(latest->size(), current->size());
  latest->resize(length, 0);
  current->resize(length, 0);
  for (std::size_t i = 0; i < length; ++i) {
    // The first difference decides: 1.10.0 against 1.9.5 ties on 1, then 10 > 9 gives true. 1.2
    // against 1.2.0 is padded to a tie and gives false.
    if ((*latest)[i] != (*current)[i]) return (*latest)[i] > (*current)[i];
  }
  return false;
}

std::string AppVersionEntity::toString() const {
  return "AppVersionEntity(currentVersion: " + currentVersion + ", latestVersion: " + latestVersion +
         ", downloadUrl: " + downloadUrl + ", isUpdateAvailable: " + (isUpdateAvailable() ? "true" : "false") + ")";
}

}  // namespace kv
