#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <string>

#include "core/errors/failures.h"
#include "core/services/preference_store_opener.h"
#include "features/capture_tools/domain/utils/media_file_names.h"

namespace kv {

// The one folder that snapshots and videos go into, stored under "media_directory", and the
// names of new video files. Never throws.
class ManageMediaDirectoryUseCase {
 public:
  static constexpr const char* kPreferenceKey = "media_directory";

  // The platform's default media folder; may throw.
  using DefaultDirectory = std::function<QString()>;

  // Defaults: the application's preference store, PlatformPaths::getDefaultMediaDirectoryPath
  // and the system clock.
  ManageMediaDirectoryUseCase();
  ManageMediaDirectoryUseCase(PreferenceStoreOpener openStore, DefaultDirectory defaultDirectory, MediaClock clock);

  // The stored folder while it exists, else the platform default, else "/tmp".
  QCoro::Task<Result<std::string>> getCurrentDirectory() const;
  // Stores `path` when it names an existing folder.
  QCoro::Task<Result<Unit>> setDirectory(std::string path) const;
  // A new "video_<local time>.avi" path in `folder` ("_1", "_2", ... on a clash); creates the
  // folder with its parents.
  QCoro::Task<Result<std::string>> generateMediaFilePath(std::string folder) const;

 private:
  PreferenceStoreOpener openStore_;
  DefaultDirectory defaultDirectory_;
  MediaClock clock_;
};

// Registered in the service locator without operations.
class GetCaptureDataUseCase {};
class ResetCaptureDataUseCase {};
class ManageCaptureRecordingUseCase {};

}  // namespace kv
