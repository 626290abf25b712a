#pragma once

// The profile import behind the file panel's "Import Profile" button: stores the profile file
// for the main camera and, when it was made for that camera, activates and applies it.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

struct ProfileImportOutcome {
  enum class Kind { failed, imported, activated };
  Kind kind = Kind::failed;
  QString profileName;
  // failed: the import's failure message.
  QString failure;
  // imported: why the matching profile was not activated and applied, when it was not
  // ("Failed to apply imported profile: ..." or "Failed to activate imported profile: ...").
  std::optional<QString> activationFailure;

  static ProfileImportOutcome importFailed(QString message) { return {Kind::failed, {}, std::move(message), {}}; }
};

class ProfileImporter {
 public:
  virtual ~ProfileImporter() = default;
  // Never fails outward except by exceptions of its collaborators.
  virtual QCoro::Task<ProfileImportOutcome> importProfile(std::string filePath, CameraEntity camera) = 0;

  // The importer the file panel uses; none until the profile feature installs one.
  static std::shared_ptr<ProfileImporter> installed();
  static void install(std::shared_ptr<ProfileImporter> importer);
};

}  // namespace kv
