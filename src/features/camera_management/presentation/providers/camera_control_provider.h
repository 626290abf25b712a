#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/control_mode.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

class EnhancedCameraConnectionNotifier;
class SetOspProfileFlagUseCase;

// Changes the selected camera's control mode (no SDK call) and its on-sensor profile flag; the
// changed camera becomes the connection state's selected camera. Publishes the camera it changed
// last.
class CameraControlNotifier : public StateNotifier<AsyncValue<std::optional<CameraEntity>>> {
  Q_OBJECT
 public:
  CameraControlNotifier(std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag,
                        std::shared_ptr<EnhancedCameraConnectionNotifier> connection);

  // The connection state's selected camera; none while loading or in error.
  std::optional<CameraEntity> currentCamera() const;
  void setControlMode(ControlMode mode);
  // Failures reach the log only.
  QCoro::Task<> setOspProfileFlag(KyOspProfileFlag flag);

 private:
  std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag_;
  std::shared_ptr<EnhancedCameraConnectionNotifier> connection_;
};

extern const NotifierProvider<CameraControlNotifier> cameraControlProvider;

}  // namespace kv
