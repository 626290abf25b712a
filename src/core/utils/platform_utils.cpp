/*
 * Tells an embedded Linux build from a desktop one by a marker in the running executable's path.
 * The path is examined at most once, and a forced answer takes precedence on every call.
 */
#include "core/utils/platform_utils.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/config/build_constants.h"

namespace kv {

namespace {
// -1: no override, 0: desktop, 1: embedded Linux.
std::atomic<int> elinuxOverride{-1};

bool executableIsElinux() {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical("/proc/self/exe", error);
  // An unresolvable path counts as a desktop build.
  if (error) return false;
  return PlatformUtils::isElinuxExecutablePath(QString::fromStdString(resolved.string()));
}
}  // namespace

bool PlatformUtils::isElinuxExecutablePath(const QString& path) {
  return path.contains(QLatin1String(build::kElinuxMarker));
}

bool PlatformUtils::isElinuxBuild() {
  int forced = elinuxOverride.load(std::memory_order_relaxed);
  if (forced >= 0) return forced == 1;
  // The executable does not move while the process runs.
  static const bool elinux = executableIsElinux();
  return elinux;
}

void PlatformUtils::setElinuxBuildForTesting(std::optional<bool> elinux) {
  // Storing -1 brings back the answer already kept, if there is one. Relaxed order suffices
  // because the value guards no other data.
  elinuxOverride.store(elinux ? (*elinux ? 1 : 0) : -1, std::memory_order_relaxed);
}

}  // namespace kv
