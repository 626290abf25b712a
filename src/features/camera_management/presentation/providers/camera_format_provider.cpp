/*
 * Changes the selected camera's stream format through a use case and spreads the updated entity to
 * three holders: this notifier's state, the connection notifier and the selected camera notifier.
 * The use case is given callbacks that store and publish the updated camera, report stream errors
 * and refresh properties. Once it succeeds, the format is stored and published from here as well.
 * A flag per device path also records changes made while the device was not streaming, until it is
 * reset.
 */
#include "features/camera_management/presentation/providers/camera_format_provider.h"

#include <QPointer>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/repositories/camera_repository.h"
#include "features/camera_management/domain/usecases/set_format_use_case.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/utils/camera_property_refresh_utils.h"

namespace kv {

namespace {

constexpr const char* kTag = "CameraFormatProvider";
using CameraValue = AsyncValue<std::optional<CameraEntity>>;

void logInfo(const std::string& message) { devLogInfo(message, kTag); }
void logError(const std::string& message) { devLogError(message, kTag); }

QCoro::Task<> refreshAfterFormatChange(ProviderContainer& container, CameraEntity camera, std::string logTag) {
  return CameraPropertyRefreshUtils::refreshPropertiesAfterStreaming(container, std::move(camera), std::move(logTag));
}

// The parameters are taken by value, so they live in the coroutine frame and do not depend on the
// lambda that started it. The notifier must still exist and be mounted before the container is
// used.
QCoro::Task<> refreshProperties(QPointer<CameraFormatNotifier> self, ProviderContainer* container,
                                CameraEntity camera) {
  if (!self || !self->mounted()) co_return;
  FormatChangePropertyRefresh refresh = container->read(formatChangePropertyRefreshProvider);
  // An empty function in the provider turns the refresh off.
  if (refresh) co_await refresh(*container, std::move(camera), std::string(kTag));
}

}  // namespace

const Provider<FormatChangePropertyRefresh> formatChangePropertyRefreshProvider(
    "formatChangePropertyRefreshProvider", [](Ref&) { return FormatChangePropertyRefresh(&refreshAfterFormatChange); });

// The container is kept as a plain pointer and is not owned, so it must outlive this notifier.
CameraFormatNotifier::CameraFormatNotifier(std::shared_ptr<SetFormatUseCase> setFormat,
                                           std::shared_ptr<CameraRepository> repository,
                                           std::shared_ptr<EnhancedCameraConnectionNotifier> connection,
                                           ProviderContainer& container)
    : StateNotifier(CameraValue::data(std::nullopt)),
      setFormat_(std::move(setFormat)),
      repository_(std::move(repository)),
      connection_(std::move(connection)),
      container_(&container) {}

// A path without an entry counts as unchanged. Using find instead of operator[] keeps the query
// from adding one.
bool CameraFormatNotifier::hasFormatChangedWhileNotStreaming(const std::string& devicePath) const {
  auto it = formatChangedWhileNotStreaming_.find(devicePath);
  return it != formatChangedWhileNotStreaming_.end() && it->second;
}

// Stores false instead of erasing the entry; the query above treats both the same.
void CameraFormatNotifier::resetFormatChangeFlag(const std::string& devicePath) {
  formatChangedWhileNotStreaming_[devicePath] = false;
  logInfo("Format change flag reset for " + devicePath);
}

// The connection sync alone could leave the selected camera notifier silent, because its listener
// skips a camera that compares equal. The direct publishCamera call forces the update.
void CameraFormatNotifier::publish(const CameraEntity& camera) {
  forceState(CameraValue::data(camera));
  connection_->syncSelectedCamera(camera);
  container_->read(selectedCameraProvider)->publishCamera(camera);
}

// Returns the repository's entity on success and the locally changed copy on failure, so a failed
// cache update does not stop the format change. logFailure picks the outcome to log: true logs a
// failure, false logs a success.
QCoro::Task<CameraEntity> CameraFormatNotifier::storeFormat(CameraEntity camera, int formatIndex, bool logFailure) {
  CameraEntity changed = camera.copyWith({.selectedFormatIndex = formatIndex});
  // No member is used after the await below, so this coroutine needs no lifetime guard, just a
  // shared pointer that keeps the repository alive.
  auto repository = repository_;
  std::vector<CameraFormatEntity> formats = changed.formatList();
  Result<CameraEntity> stored = co_await repository->updateCameraFormatInfo(changed, std::move(formats), formatIndex);
  if (stored.isRight()) {
    if (!logFailure) logInfo("CameraFormat: Repository cache updated successfully");
    co_return stored.rightValue();
  }
  if (logFailure)
    logError("CameraFormat: Warning - Failed to update repository cache: " + stored.leftValue().toString());
  co_return changed;
}

// Stores before publishing, so the holders receive the entity that storeFormat settled on. If the
// notifier has gone or is unmounted, publishing is skipped but the entity is still returned to the
// use case.
QCoro::Task<CameraEntity> CameraFormatNotifier::updateBeforeRestart(CameraEntity camera, int formatIndex) {
  QPointer<CameraFormatNotifier> self(this);
  CameraEntity stored = co_await storeFormat(std::move(camera), formatIndex, true);
  if (self && self->mounted()) {
    self->publish(stored);
    logInfo("CameraFormat: Provider state updated before streaming resumes");
  }
  co_return stored;
}

QCoro::Task<> CameraFormatNotifier::setFormat(int formatIndex) {
  QPointer<CameraFormatNotifier> self(this);
  const std::optional<CameraEntity> selected = connection_->selectedCamera();
  if (!selected) {
    logError("Cannot set format - no camera selected");
    co_return;
  }
  const CameraEntity camera = *selected;
  const int count = static_cast<int>(camera.formatList().size());
  const std::string index = std::to_string(formatIndex);
  // With 3 formats, indexes 0 to 2 pass and 3 is refused. An empty list gives a count of 0, so
  // every index is refused.
  if (formatIndex < 0 || formatIndex >= count) {
    logInfo("CameraFormat: Invalid format index " + index + " (available: 0-" + std::to_string(count - 1) + ")");
    co_return;
  }
  logInfo("CameraFormat: Setting format to index " + index);

  const std::string path = camera.devicePath();
  // The manager's live status decides here, not the published flag. The mark is set before the use
  // case runs and is cleared through resetFormatChangeFlag.
  if (!container_->read(cameraStreamProvider)->isStreaming(path)) {
    formatChangedWhileNotStreaming_[path] = true;
    logInfo("Format changed while not streaming, flag set for " + path);
  }

  ProviderContainer* container = container_;
  // This lambda is not a coroutine itself. It passes its captures by value to updateBeforeRestart,
  // whose frame then owns them while the task is suspended.
  CameraStreamingService::UpdatedCamera getUpdatedCamera = [self, camera, formatIndex]() -> QCoro::Task<CameraEntity> {
    // The task has to deliver a camera, so a notifier that has gone can be reported only by
    // throwing.
    if (!self) throw Exception("The format holder has gone");
    return self->updateBeforeRestart(camera, formatIndex);
  };
  // The restarted stream's errors also reach whoever started the stream (the preview).
  std::function<void(int)> onError = [self, path](int code) {
    logError("CameraFormat: Streaming error during format change: " + std::to_string(code));
    if (self) self->container_->read(cameraStreamProvider)->reportStreamError(path, code);
  };
  CameraStreamingService::PropertyRefresh onPropertyRefresh = [self, container](CameraEntity updated) {
    return refreshProperties(self, container, std::move(updated));
  };
  auto useCase = setFormat_;
  Result<Unit> result = co_await useCase->call(camera, formatIndex, std::move(getUpdatedCamera), std::move(onError),
                                               std::move(onPropertyRefresh));
  if (!self || !self->mounted()) co_return;
  if (result.isLeft()) {
    logError("CameraFormat: Format setting failed - " + result.leftValue().toString());
    forceState(CameraValue::error(result.leftValue().toString()));
    co_return;
  }
  logInfo("CameraFormat: Format set successfully to index " + index);
  // Runs whether or not the use case asked for the updated camera, so the new index is also stored
  // when no restart took place. It starts from the camera captured at the beginning.
  CameraEntity stored = co_await storeFormat(camera, formatIndex, false);
  // storeFormat suspends too, so the earlier check no longer holds and is repeated before members
  // are used.
  if (!self || !self->mounted()) co_return;
  forceState(CameraValue::data(stored));
  container_->read(selectedCameraProvider)->publishCamera(stored);
  connection_->syncSelectedCamera(stored);
}

const NotifierProvider<CameraFormatNotifier> cameraFormatProvider("cameraFormatProvider", [](Ref& ref) {
  return std::make_shared<CameraFormatNotifier>(ref.read(setFormatUseCaseProvider), ref.read(cameraRepositoryProvider),
                                                ref.read(cameraConnectionProvider), ref.container());
});

}  // namespace kv
