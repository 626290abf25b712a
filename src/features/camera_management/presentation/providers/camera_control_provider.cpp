/*
 * Applies a control mode or an OSP profile flag to the camera selected in the connection state.
 * Both paths read that camera, obtain a changed entity, publish it as this notifier's state and
 * then pass it to the connection notifier through syncSelectedCamera. The mode is changed on a
 * local copy, while the flag goes through an asynchronous use case that can fail and then leaves
 * both states as they were.
 */
#include "features/camera_management/presentation/providers/camera_control_provider.h"

#include <QPointer>
#include <exception>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_connection_provider.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"

namespace kv {

namespace {
constexpr const char* kTag = "CameraControlProvider";
using CameraValue = AsyncValue<std::optional<CameraEntity>>;
}  // namespace

CameraControlNotifier::CameraControlNotifier(std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag,
                                             std::shared_ptr<EnhancedCameraConnectionNotifier> connection)
    : StateNotifier(CameraValue::data(std::nullopt)),
      setOspProfileFlag_(std::move(setOspProfileFlag)),
      connection_(std::move(connection)) {}

std::optional<CameraEntity> CameraControlNotifier::currentCamera() const { return connection_->selectedCamera(); }

void CameraControlNotifier::setControlMode(ControlMode mode) {
  const auto camera = currentCamera();
  // An unchanged mode returns here, so neither this state nor the connection state is published
  // again.
  if (!camera || camera->controlMode() == mode) return;
  CameraEntity changed = camera->copyWith({.controlMode = mode});
  forceState(CameraValue::data(changed));
  connection_->syncSelectedCamera(changed);
}

QCoro::Task<> CameraControlNotifier::setOspProfileFlag(KyOspProfileFlag flag) {
  // The notifier can be destroyed during the await. The guarded pointer is null then, and the
  // check after co_await ends the coroutine before it touches the object.
  QPointer<CameraControlNotifier> self(this);
  const auto camera = currentCamera();
  if (!camera) {
    devLogError("Cannot set OSP profile flag - no camera selected", kTag);
    co_return;
  }
  // Local shared pointers keep the use case and the connection alive in the coroutine frame across
  // the suspension.
  auto useCase = setOspProfileFlag_;
  auto connection = connection_;
  Result<CameraEntity> result = co_await useCase->call(*camera, flag);
  if (!self) co_return;
  if (result.isLeft()) {
    devLogError("CameraControl: OSP profile flag setting failed - " + result.leftValue().message(), kTag);
    co_return;
  }
  const CameraEntity& changed = result.rightValue();
  devLogInfo("CameraControl: OSP profile flag set successfully to " + toString(changed.ospProfileFlag()), kTag);
  forceState(CameraValue::data(changed));
  connection->syncSelectedCamera(changed);
}

const NotifierProvider<CameraControlNotifier> cameraControlProvider("cameraControlProvider", [](Ref& ref) {
  return std::make_shared<CameraControlNotifier>(ref.read(setOspProfileFlagUseCaseProvider),
                                                 ref.read(cameraConnectionProvider));
});

}  // namespace kv
