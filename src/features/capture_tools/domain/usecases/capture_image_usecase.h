#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/failures.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/capture_tools/domain/utils/media_file_names.h"

namespace kv {

class CameraStreamingService;

// Takes one snapshot of a streaming camera: the camera's worker hands the next frame to the
// capture library, which writes a file into its own folder; the new file is then moved into the
// media folder as "capture_<local time>.<ext>". Every failure is a CameraFailure.
class CaptureImageUseCase {
 public:
  // The parts around the use case; empty members get the real ones.
  struct Environment {
    // Asks the camera's worker for a capture (default: the process-wide stream manager).
    std::function<QCoro::Task<Result<Unit>>(std::string devicePath)> requestCapture;
    // The capture library's folder (default: ImageCapture::getDownloadDirectory); may raise.
    std::function<QCoro::Task<std::string>()> downloadDirectory;
    // Waits (default: kv::delay).
    std::function<QCoro::Task<>(int ms)> delay;
    // The time the snapshot is named after (default: the system clock).
    MediaClock clock;
  };

  // The first look at the capture folder, then a look every 100 ms until 5 s have passed.
  static constexpr int kFirstLookMs = 1000;
  static constexpr int kLookIntervalMs = 100;
  static constexpr int kGiveUpMs = 5000;

  explicit CaptureImageUseCase(std::shared_ptr<CameraStreamingService> streaming,
                               Environment environment = Environment());

  // The full path of the moved image.
  QCoro::Task<Result<std::string>> call(CameraEntity camera, std::string targetFolder) const;

 private:
  std::shared_ptr<CameraStreamingService> streaming_;
  Environment environment_;
};

// The capture library's image files directly in `folder` (regular files ending in .bmp, .png,
// .jpg or .raw, in name order); empty when the folder does not exist.
std::vector<std::string> listCapturedImageFiles(const std::string& folder);

// Moves `source` into `folder` under `stem` and the source's extension, never replacing a file
// ("_1", "_2", ... on a clash); creates the folder with its parents. The new path, or the error.
Either<std::string, std::string> moveCapturedFile(const std::string& source, const std::string& folder,
                                                  const std::string& stem);

}  // namespace kv
