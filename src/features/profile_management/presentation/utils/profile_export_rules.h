#pragma once

#include <QString>
#include <optional>

#include "core/platform/state/async_value.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/presentation/providers/profile_state.h"

namespace kv {

// Where and under which name the save dialog puts an exported profile (both trimmed).
struct SaveProfileResult {
  QString directory;
  QString fileName;
  QString fullPath() const { return directory + "/" + fileName; }
  bool operator==(const SaveProfileResult&) const = default;
};

namespace profile_export {

// A profile name made safe for a file name: the characters <>:"|?*\/ and runs of whitespace
// become one "_", outer "_" go, at most 100 characters; "profile" when nothing is left.
QString safeFileName(const QString& profileName);

// The path with ".json" appended unless it ends in ".json" in any letter case.
QString withJsonExtension(const QString& path);

// The message the export dialog shows instead of its profile dropdown, or none when the main
// camera is ready and its set holds profiles.
std::optional<QString> selectionMessage(const AsyncValue<std::optional<CameraEntity>>& camera,
                                        const ProfileSetState& profiles);

}  // namespace profile_export
}  // namespace kv
