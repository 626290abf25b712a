/*
 * Holds one process-wide importer in a function-local static: install() replaces it, and
 * installed() returns null until then.
 */
#include "presentation/controllers/profile_importer.h"

namespace kv {

namespace {
std::shared_ptr<ProfileImporter>& slot() {
  static std::shared_ptr<ProfileImporter> importer;
  return importer;
}
}  // namespace

std::shared_ptr<ProfileImporter> ProfileImporter::installed() { return slot(); }

void ProfileImporter::install(std::shared_ptr<ProfileImporter> importer) { slot() = std::move(importer); }

}  // namespace kv
