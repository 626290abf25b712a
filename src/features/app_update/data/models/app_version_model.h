#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/channel/method_reply.h"
#include "features/app_update/domain/entities/app_version_entity.h"

namespace kv {

// The version file as read from the server, with the running version.
struct AppVersionModel {
  std::string currentVersion;
  std::string latestVersion;
  std::string downloadUrl;
  std::optional<std::string> updateUrl;
  std::optional<std::string> supportUpdateMinVersion;
  std::optional<std::vector<std::string>> releaseNotes;
  std::optional<int64_t> fileSizeBytes;

  // "latest_version" missing or null reads as the running version, "download_url" as "";
  // "release_notes" as a list, one text as a one-element list, anything else as none. A text
  // member or "file_size_bytes" of another type raises std::runtime_error.
  static AppVersionModel fromJson(const json& object, const std::string& currentVersion);
  // Under "current_version", "latest_version", "download_url", "update_url",
  // "support_update_min_version", "release_notes" and "file_size_bytes".
  json toJson() const;
  AppVersionEntity toEntity() const;
  // "AppVersionModel(currentVersion: ..., latestVersion: ..., downloadUrl: ..., isUpdateAvailable: ...)".
  std::string toString() const;
  bool operator==(const AppVersionModel&) const = default;
};

}  // namespace kv
