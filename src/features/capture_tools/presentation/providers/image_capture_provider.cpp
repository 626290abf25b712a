/*
 * Takes snapshots and changes the media folder, publishing each step as an immutable copy of the
 * state. The constructor starts reading the stored folder; until that succeeds there is no data,
 * and both takeSnapshot() and browseDirectory() return at once. Each operation waits on local
 * copies of the use cases, checks that the notifier still exists and then builds on the state as
 * it is at that moment, so the two can overlap without undoing each other's fields. Signals follow
 * the published state.
 */
#include "features/capture_tools/presentation/providers/image_capture_provider.h"

#include <QPointer>

#include "core/platform/async.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/capture_tools/domain/usecases/capture_image_usecase.h"
#include "features/capture_tools/domain/usecases/manage_media_directory_usecase.h"
#include "features/capture_tools/presentation/providers/capture_camera_source.h"

namespace kv {

namespace {
constexpr const char* kTag = "ImageCaptureProvider";
}

ImageCaptureNotifier::ImageCaptureNotifier(std::shared_ptr<CaptureImageUseCase> captureImage,
                                           std::shared_ptr<ManageMediaDirectoryUseCase> mediaDirectory,
                                           CameraReader selectedCamera)
    : StateNotifier(ImageCaptureAsyncState::loading()),
      captureImage_(std::move(captureImage)),
      mediaDirectory_(std::move(mediaDirectory)),
      selectedCamera_(std::move(selectedCamera)) {
  spawn(start());
}

void ImageCaptureNotifier::publish(ImageCaptureState next) {
  forceState(ImageCaptureAsyncState::data(std::move(next)));
}

// The text is copied out before the state is moved away. The signal comes after publishing, so a
// listener that reads the state finds the same error there; an empty error is published without a
// signal.
void ImageCaptureNotifier::publishError(ImageCaptureState next) {
  const QString error = QString::fromStdString(next.error.value_or(""));
  publish(std::move(next));
  if (!error.isEmpty()) Q_EMIT snapshotFailed(error);
}

QCoro::Task<> ImageCaptureNotifier::start() {
  QPointer<ImageCaptureNotifier> self(this);
  auto mediaDirectory = mediaDirectory_;
  try {
    Result<std::string> folder = co_await mediaDirectory->getCurrentDirectory();
    if (!self) co_return;
    if (folder.isLeft()) {
      // Without a folder there is no data state at all, only the error, and start() is run just
      // once, from the constructor.
      forceState(ImageCaptureAsyncState::error(folder.leftValue().message()));
      co_return;
    }
    ImageCaptureState initial;
    initial.currentDirectory = folder.rightValue();
    publish(std::move(initial));
  } catch (...) {
    if (self) forceState(ImageCaptureAsyncState::error(errorText(std::current_exception())));
  }
}

QCoro::Task<> ImageCaptureNotifier::takeSnapshot() {
  if (!state().hasData() || state().value().isCapturing) co_return;
  const ImageCaptureState before = state().value();
  // The camera is read once per snapshot, so a selection changed during the capture affects only
  // the next one.
  const std::optional<CameraEntity> camera = selectedCamera_ ? selectedCamera_() : std::nullopt;
  if (!camera) {
    publishError(before.copyWith({}, std::string("No camera selected")));
    co_return;
  }
  ImageCaptureState::Changes capturing;
  capturing.isCapturing = true;
  // Published before the first wait, so a second call meanwhile sees isCapturing and returns.
  publish(before.copyWith(capturing));

  QPointer<ImageCaptureNotifier> self(this);
  auto captureImage = captureImage_;
  // Stays empty when the call throws, which tells an exception from a failure that the use case
  // returned. Both are then handled after the try block, behind one check that the notifier is
  // still there.
  std::optional<Result<std::string>> result;
  std::string exceptionMessage;
  try {
    result = co_await captureImage->call(*camera, before.currentDirectory);
  } catch (...) {
    exceptionMessage = errorText(std::current_exception());
  }
  if (!self) co_return;
  // The result goes into the state as it is now: a folder chosen meanwhile stays.
  const ImageCaptureState now = state().hasData() ? state().value() : before;
  ImageCaptureState::Changes done;
  done.isCapturing = false;
  if (!result) {
    publishError(now.copyWith(done, "Failed to capture snapshot: " + exceptionMessage));
  } else if (result->isLeft()) {
    publishError(now.copyWith(done, result->leftValue().message()));
  } else {
    const std::string path = result->rightValue();
    done.lastCapturedImagePath = path;
    publish(now.copyWith(done));
    devLogInfo("Snapshot captured successfully: " + path, kTag);
    // The path is already in the state when listeners hear of it.
    Q_EMIT snapshotSaved(QString::fromStdString(path));
  }
}

QCoro::Task<> ImageCaptureNotifier::browseDirectory(DirectoryPicker picker) {
  if (!state().hasData() || !picker) co_return;
  QPointer<ImageCaptureNotifier> self(this);
  auto mediaDirectory = mediaDirectory_;
  // Copied, because the state may be replaced while the picker is open.
  const std::string start = state().value().currentDirectory;
  try {
    std::optional<std::string> chosen = co_await picker(start);
    // An empty choice means that the user picked nothing, and the state stays untouched.
    if (!self || !chosen || !state().hasData()) co_return;
    // The folder is stored first and shown only if that worked, so after a failure the state still
    // names the former folder.
    Result<Unit> stored = co_await mediaDirectory->setDirectory(*chosen);
    if (!self || !state().hasData()) co_return;
    // Read again after the waits: a snapshot that began or ended while the picker was open keeps
    // its fields.
    const ImageCaptureState now = state().value();
    if (stored.isLeft()) {
      publishError(now.copyWith({}, stored.leftValue().message()));
      co_return;
    }
    ImageCaptureState::Changes changes;
    changes.currentDirectory = *chosen;
    publish(now.copyWith(changes));
    devLogInfo("Media directory updated to: " + *chosen, kTag);
  } catch (...) {
    if (!self || !state().hasData()) co_return;
    publishError(state().value().copyWith({}, "Failed to browse directory: " + errorText(std::current_exception())));
  }
}

const Provider<std::shared_ptr<CaptureImageUseCase>> captureImageUseCaseProvider("captureImageUseCaseProvider",
                                                                                 [](Ref&) {
                                                                                   return sl.get<CaptureImageUseCase>();
                                                                                 });
const Provider<std::shared_ptr<ManageMediaDirectoryUseCase>> manageMediaDirectoryUseCaseProvider(
    "manageMediaDirectoryUseCaseProvider", [](Ref&) { return sl.get<ManageMediaDirectoryUseCase>(); });
const Provider<std::shared_ptr<GetCaptureDataUseCase>> getCaptureDataUseCaseProvider(
    "getCaptureDataUseCaseProvider", [](Ref&) { return sl.get<GetCaptureDataUseCase>(); });
const Provider<std::shared_ptr<ResetCaptureDataUseCase>> resetCaptureDataUseCaseProvider(
    "resetCaptureDataUseCaseProvider", [](Ref&) { return sl.get<ResetCaptureDataUseCase>(); });
const Provider<std::shared_ptr<ManageCaptureRecordingUseCase>> manageCaptureRecordingUseCaseProvider(
    "manageCaptureRecordingUseCaseProvider", [](Ref&) { return sl.get<ManageCaptureRecordingUseCase>(); });

const NotifierProvider<ImageCaptureNotifier> imageCaptureProvider("imageCaptureProvider", [](Ref& ref) {
  // The source is fetched when the notifier is built, but the lambda asks it for the camera at
  // each snapshot, so a later selection is seen without building a new notifier.
  auto source = CaptureCameraSource::current();
  return std::make_shared<ImageCaptureNotifier>(ref.watch(captureImageUseCaseProvider),
                                                ref.watch(manageMediaDirectoryUseCaseProvider),
                                                [source] { return source->camera(); });
});

}  // namespace kv
