#pragma once

// The camera that the add and edit camera dialog opens before it goes into a grid slot,
// independent of the main camera. Lives for the whole run: a second dialog starts with the
// first one's camera.

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/errors/failures.h"
#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_discovery_entity.h"
#include "features/camera_management/domain/entities/camera_entity.h"

namespace kv {

class DialogCameraSelectionUseCase;

using DialogCameraValue = AsyncValue<std::optional<CameraEntity>>;

class DialogCameraNotifier : public StateNotifier<DialogCameraValue> {
  Q_OBJECT
 public:
  // Opens the camera at a discovery position (the dialog camera selection use case).
  using SelectCall = std::function<QCoro::Task<Result<CameraEntity>>(int index, std::optional<CameraDiscoveryEntity>)>;
  using DiscoveryRead = std::function<std::optional<CameraDiscoveryEntity>()>;

  DialogCameraNotifier(SelectCall select, DiscoveryRead discovery);

  // Loading, then the opened camera or the failure's message; never raises.
  QCoro::Task<> selectCamera(int index);
  // The camera of a data state, else none.
  std::optional<CameraEntity> camera() const;

 private:
  SelectCall select_;
  DiscoveryRead discovery_;
};

extern const Provider<std::shared_ptr<DialogCameraSelectionUseCase>> dialogCameraSelectionUseCaseProvider;
extern const NotifierProvider<DialogCameraNotifier> dialogCameraProvider;
// A camera is loaded, initialised and open.
extern const Provider<bool> isDialogCameraReadyProvider;

}  // namespace kv
