#pragma once

// The camera entries of the state store that views read: the selected (main) camera and its
// derived flags, plus everything the camera feature publishes (discovery, connection, control
// mode, format change, streaming).

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_management/domain/entities/control_mode.h"
#include "features/camera_management/presentation/providers/camera_connection_provider.h"
#include "features/camera_management/presentation/providers/camera_control_provider.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"
#include "features/camera_management/presentation/providers/camera_format_provider.h"
#include "features/camera_management/presentation/providers/camera_service_providers.h"
#include "features/camera_management/presentation/providers/camera_stream_provider.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

using SelectedCameraValue = AsyncValue<std::optional<CameraEntity>>;

// Mirrors the connection state's selected camera (publishing only when the camera changes by
// value, or on loading and error) and forwards the views' camera operations to their holders.
class SelectedCameraNotifierCompat : public StateNotifier<SelectedCameraValue> {
  Q_OBJECT
 public:
  SelectedCameraNotifierCompat(std::shared_ptr<EnhancedCameraConnectionNotifier> connection,
                               ProviderContainer& container);
  ~SelectedCameraNotifierCompat() override;

  QCoro::Task<> selectCamera(int deviceIndex);
  QCoro::Task<> clearSelection();
  QCoro::Task<> clearSelectionLightweight();
  QCoro::Task<> setFormat(int formatIndex);
  void setControlMode(ControlMode mode);
  QCoro::Task<> setOspProfileFlag(KyOspProfileFlag flag);
  // Makes `camera` the connection state's selected camera and publishes it, even when equal.
  void updateCameraState(CameraEntity camera);
  // Publishes data with `camera` (the format holder's update), even when equal.
  void publishCamera(std::optional<CameraEntity> camera);

  // The camera of a data state; none while loading or in error.
  std::optional<CameraEntity> camera() const;

 private:
  void onConnectionChanged(const CameraConnectionValue& previous, const CameraConnectionValue& next);

  std::shared_ptr<EnhancedCameraConnectionNotifier> connection_;
  ProviderContainer* container_;
  int listenerId_ = 0;
};

extern const NotifierProvider<SelectedCameraNotifierCompat> selectedCameraProvider;
// The text form of the selected camera's error: a failure's kind name, or "Exception: <message>".
extern const Provider<std::optional<std::string>> cameraErrorMessageProvider;
extern const Provider<bool> isCameraSelectionLoadingProvider;

}  // namespace kv
