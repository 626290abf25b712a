#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/capture_tools/domain/entities/image_capture_state.h"

namespace kv {

class CaptureImageUseCase;
class ManageMediaDirectoryUseCase;
class GetCaptureDataUseCase;
class ResetCaptureDataUseCase;
class ManageCaptureRecordingUseCase;

using ImageCaptureAsyncState = AsyncValue<ImageCaptureState>;

// Runs snapshots of the selected camera and the choice of the media folder. Starts loading and
// reads the media folder once. Every new outcome is also signalled once.
class ImageCaptureNotifier : public StateNotifier<ImageCaptureAsyncState> {
  Q_OBJECT
 public:
  // The selected camera now (none while loading or failed).
  using CameraReader = std::function<std::optional<CameraEntity>()>;
  // Lets the user choose a folder, starting at the given one; none when nothing was chosen.
  using DirectoryPicker = std::function<QCoro::Task<std::optional<std::string>>(std::string startFolder)>;

  ImageCaptureNotifier(std::shared_ptr<CaptureImageUseCase> captureImage,
                       std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory, CameraReader selectedCamera);

  // Ignored without data or while a snapshot runs.
  QCoro::Task<> takeSnapshot();
  QCoro::Task<> browseDirectory(DirectoryPicker picker);

 Q_SIGNALS:
  // A snapshot was moved into the media folder.
  void snapshotSaved(const QString& path);
  // A snapshot or the choice of the folder failed.
  void snapshotFailed(const QString& error);

 private:
  QCoro::Task<> start();
  void publish(ImageCaptureState next);
  void publishError(ImageCaptureState next);

  std::shared_ptr<CaptureImageUseCase> captureImage_;
  std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory_;
  CameraReader selectedCamera_;
};

// The service locator's instances.
extern const Provider<std::shared_ptr<CaptureImageUseCase>> captureImageUseCaseProvider;
extern const Provider<std::shared_ptr<ManageMediaDirectoryUseCase>> manageMediaDirectoryUseCaseProvider;
extern const Provider<std::shared_ptr<GetCaptureDataUseCase>> getCaptureDataUseCaseProvider;
extern const Provider<std::shared_ptr<ResetCaptureDataUseCase>> resetCaptureDataUseCaseProvider;
extern const Provider<std::shared_ptr<ManageCaptureRecordingUseCase>> manageCaptureRecordingUseCaseProvider;

// The snapshot state of the application, reading the camera of CaptureCameraSource::current().
extern const NotifierProvider<ImageCaptureNotifier> imageCaptureProvider;

}  // namespace kv
