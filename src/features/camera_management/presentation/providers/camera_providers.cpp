/*
 * Keeps a selected-camera state in step with the connection notifier and forwards the views'
 * commands to the notifier that handles each. Updates arrive by two routes: a listener on the
 * connection state, which drops cameras that compare equal, and updateCameraState or
 * publishCamera, which force a new state. Selection commands go to the connection notifier held
 * since construction, while format and control commands look up their notifier in the container on
 * each call.
 */
#include "features/camera_management/presentation/providers/camera_providers.h"

namespace kv {

SelectedCameraNotifierCompat::SelectedCameraNotifierCompat(std::shared_ptr<EnhancedCameraConnectionNotifier> connection,
                                                           ProviderContainer& container)
    : StateNotifier(SelectedCameraValue::data(std::nullopt)),
      connection_(std::move(connection)),
      container_(&container) {
  // The listener captures a bare this, so it has to be removed before the object goes; the id is
  // kept for that.
  listenerId_ = connection_->listen([this](const CameraConnectionValue& previous, const CameraConnectionValue& next) {
    onConnectionChanged(previous, next);
  });
}

// The connection is a shared pointer member, so it still exists while this body runs.
SelectedCameraNotifierCompat::~SelectedCameraNotifierCompat() { connection_->removeListener(listenerId_); }

void SelectedCameraNotifierCompat::onConnectionChanged(const CameraConnectionValue& previous,
                                                       const CameraConnectionValue& next) {
  if (next.isLoading()) {
    setState(SelectedCameraValue::loading());
    return;
  }
  if (next.hasError()) {
    forceState(SelectedCameraValue::error(next.errorText()));
    return;
  }
  // A previous loading or error state counts as no camera. A camera that returns unchanged after
  // loading therefore differs from it and is published again.
  std::optional<CameraEntity> before;
  if (previous.hasData()) before = previous.value().selectedCamera;
  const std::optional<CameraEntity>& now = next.value().selectedCamera;
  if (before == now) return;
  forceState(SelectedCameraValue::data(now));
}

std::optional<CameraEntity> SelectedCameraNotifierCompat::camera() const {
  if (!state().hasData()) return std::nullopt;
  return state().value();
}

QCoro::Task<> SelectedCameraNotifierCompat::selectCamera(int deviceIndex) {
  // The local copy keeps the connection notifier alive while the task is suspended, even if this
  // object is destroyed meanwhile.
  auto connection = connection_;
  co_await connection->selectCamera(deviceIndex);
}

QCoro::Task<> SelectedCameraNotifierCompat::clearSelection() {
  auto connection = connection_;
  co_await connection->clearSelection();
}

QCoro::Task<> SelectedCameraNotifierCompat::clearSelectionLightweight() {
  auto connection = connection_;
  co_await connection->clearSelectionLightweight();
}

QCoro::Task<> SelectedCameraNotifierCompat::setFormat(int formatIndex) {
  // Looked up per call because the dependency runs both ways: the format notifier reads
  // selectedCameraProvider when it publishes. Neither constructor needs the other object.
  auto formats = container_->read(cameraFormatProvider);
  co_await formats->setFormat(formatIndex);
}

void SelectedCameraNotifierCompat::setControlMode(ControlMode mode) {
  container_->read(cameraControlProvider)->setControlMode(mode);
}

QCoro::Task<> SelectedCameraNotifierCompat::setOspProfileFlag(KyOspProfileFlag flag) {
  auto control = container_->read(cameraControlProvider);
  co_await control->setOspProfileFlag(flag);
}

void SelectedCameraNotifierCompat::updateCameraState(CameraEntity camera) {
  // The sync can already publish through the listener, but not when the camera compares equal. The
  // forced state after it covers that case, and the camera is moved last because the sync still
  // needs it.
  connection_->syncSelectedCamera(camera);
  forceState(SelectedCameraValue::data(std::move(camera)));
}

void SelectedCameraNotifierCompat::publishCamera(std::optional<CameraEntity> camera) {
  forceState(SelectedCameraValue::data(std::move(camera)));
}

// The connection is read, not watched; its later changes come in through the listener that the
// constructor registers.
const NotifierProvider<SelectedCameraNotifierCompat> selectedCameraProvider("selectedCameraProvider", [](Ref& ref) {
  return std::make_shared<SelectedCameraNotifierCompat>(ref.read(cameraConnectionProvider), ref.container());
});

const Provider<std::optional<std::string>> cameraErrorMessageProvider("cameraErrorMessageProvider",
                                                                      [](Ref& ref) -> std::optional<std::string> {
                                                                        const SelectedCameraValue value =
                                                                            ref.watch(selectedCameraProvider)->state();
                                                                        if (!value.hasError()) return std::nullopt;
                                                                        return value.errorText();
                                                                      });

const Provider<bool> isCameraSelectionLoadingProvider("isCameraSelectionLoadingProvider", [](Ref& ref) {
  return ref.watch(selectedCameraProvider)->state().isLoading();
});

}  // namespace kv
