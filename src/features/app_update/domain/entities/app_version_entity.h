#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The running version and what the download server says of the newest one.
struct AppVersionEntity {
  std::string currentVersion;
  std::string latestVersion;
  std::string downloadUrl;
  std::optional<std::string> updateUrl;
  std::optional<std::string> supportUpdateMinVersion;
  std::optional<std::vector<std::string>> releaseNotes;
  std::optional<int64_t> fileSizeBytes;

  // latestVersion newer than currentVersion: point-separated integer parts compared from the
  // left, the shorter padded with zeros; false when any part of either is no integer.
  bool isUpdateAvailable() const;
  // "AppVersionEntity(currentVersion: ..., latestVersion: ..., downloadUrl: ..., isUpdateAvailable: ...)".
  std::string toString() const;
  bool operator==(const AppVersionEntity&) const = default;
};

}  // namespace kv
