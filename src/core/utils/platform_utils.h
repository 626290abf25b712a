#pragma once

#include <QString>
#include <optional>

namespace kv {

// The build-kind test shared by the whole application.
class PlatformUtils {
 public:
  // True when the resolved path of the running executable contains "elinux"; false when it
  // does not or cannot be read. Safe from any thread.
  static bool isElinuxBuild();

  // The test applied to an executable path.
  static bool isElinuxExecutablePath(const QString& path);

  // Test hook: forces the answer of isElinuxBuild (nothing: read the executable again).
  static void setElinuxBuildForTesting(std::optional<bool> elinux);
};

}  // namespace kv
