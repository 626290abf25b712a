/*
 * Runs camera discovery and publishes its progress as loading, then data or error. setDiscovery
 * puts a result in directly and skips the loading step. The device list and the loading flag are
 * derived from that state by providers that watch the notifier, while the picked index lives in a
 * separate notifier that discovery does not change here.
 */
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"

#include <QPointer>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"

namespace kv {

namespace {
constexpr const char* kTag = "CameraProvider";
}

QCoro::Task<> CameraDiscoveryNotifier::discoverCameras() {
  QPointer<CameraDiscoveryNotifier> self(this);
  auto useCase = discoverCameras_;
  devLogInfo("Starting camera discovery", kTag);
  forceState(CameraDiscoveryValue::loading());
  // Still empty after the try block means that the call threw. A failure returned by the use case
  // fills it with a left value instead, so the two cases are handled separately below.
  std::optional<Result<CameraDiscoveryEntity>> result;
  std::string error;
  try {
    result = co_await useCase->call();
  } catch (...) {
    error = errorText(std::current_exception());
  }
  // Covers the success and the exception path alike, since the notifier may have been destroyed
  // during the await.
  if (!self) co_return;
  if (!result) {
    devLogError("Discovery failed", kTag, error);
    forceState(CameraDiscoveryValue::error(error));
  } else if (result->isRight()) {
    const CameraDiscoveryEntity& discovery = result->rightValue();
    LogData data = {{"camerasFound", discovery.deviceEntries().size()}};
    devLogInfo("Discovery successful", kTag, data);
    forceState(CameraDiscoveryValue::data(discovery));
  } else {
    devLogError("Discovery failed", kTag, result->leftValue().message());
    forceState(CameraDiscoveryValue::error(result->leftValue().toString()));
  }
}

void CameraDiscoveryNotifier::setDiscovery(CameraDiscoveryEntity discovery) {
  forceState(CameraDiscoveryValue::data(std::move(discovery)));
}

std::optional<CameraDiscoveryEntity> CameraDiscoveryNotifier::discovery() const {
  // A data state may itself hold no entity, as it does right after construction, so none can also
  // come from the line below.
  if (!state().hasData()) return std::nullopt;
  return state().value();
}

const NotifierProvider<CameraDiscoveryNotifier> cameraDiscoveryProvider("cameraDiscoveryProvider", [](Ref& ref) {
  return std::make_shared<CameraDiscoveryNotifier>(ref.read(discoverCamerasUseCaseProvider));
});

const Provider<std::vector<std::string>> availableCameraDevicesProvider(
    "availableCameraDevicesProvider", [](Ref& ref) -> std::vector<std::string> {
      auto discovery = ref.watch(cameraDiscoveryProvider)->discovery();
      // An empty list can mean either that nothing has been discovered yet or that discovery found
      // no device.
      return discovery ? discovery->deviceEntries() : std::vector<std::string>{};
    });

const Provider<bool> isCameraDiscoveryLoadingProvider("isCameraDiscoveryLoadingProvider", [](Ref& ref) {
  return ref.watch(cameraDiscoveryProvider)->state().isLoading();
});

const NotifierProvider<SelectedCameraIndexNotifier> selectedCameraIndexProvider(
    "selectedCameraIndexProvider", [](Ref&) { return std::make_shared<SelectedCameraIndexNotifier>(); });

}  // namespace kv
