#include "features/camera_management/presentation/providers/dialog_camera_provider.h"

#include <QPointer>

#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"

namespace kv {

namespace {
void logInfo(const std::string& message) { devLogInfo(message, "DialogCameraProvider"); }
}  // namespace

DialogCameraNotifier::DialogCameraNotifier(SelectCall select, DiscoveryRead discovery)
    : StateNotifier(DialogCameraValue::data(std::nullopt)),
      select_(std::move(select)),
      discovery_(std::move(discovery)) {}

std::optional<CameraEntity> DialogCameraNotifier::camera() const {
  if (!state().hasData()) return std::nullopt;
  return state().value();
}

QCoro::Task<> DialogCameraNotifier::selectCamera(int index) {
  QPointer<DialogCameraNotifier> self(this);
  logInfo("Starting camera selection for device " + std::to_string(index));
  setState(DialogCameraValue::loading());
  try {
    auto select = select_;
    std::optional<CameraDiscoveryEntity> discovery;
    if (discovery_) discovery = discovery_();
    auto result = co_await select(index, std::move(discovery));
    if (!self) co_return;
    if (result.isRight()) {
      const CameraEntity& camera = result.rightValue();
      logInfo("Camera selected successfully - " + camera.deviceName() + " (device " + camera.devicePath() + ")");
      setState(DialogCameraValue::data(camera));
    } else {
      logInfo("Camera selection failed - " + result.leftValue().message());
      setState(DialogCameraValue::error(result.leftValue().message()));
    }
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    if (!self) co_return;
    logInfo("Unexpected error during camera selection: " + error);
    setState(DialogCameraValue::error(error));
  }
}

const Provider<std::shared_ptr<DialogCameraSelectionUseCase>> dialogCameraSelectionUseCaseProvider(
    "dialogCameraSelectionUseCaseProvider", [](Ref&) { return sl.get<DialogCameraSelectionUseCase>(); });

const NotifierProvider<DialogCameraNotifier> dialogCameraProvider("dialogCameraProvider", [](Ref& ref) {
  auto useCase = ref.read(dialogCameraSelectionUseCaseProvider);
  ProviderContainer* container = &ref.container();
  return std::make_shared<DialogCameraNotifier>(
      [useCase](int index, std::optional<CameraDiscoveryEntity> entity) { return useCase->call(index, entity); },
      [container] { return container->read(cameraDiscoveryProvider)->discovery(); });
});

const Provider<bool> isDialogCameraReadyProvider("isDialogCameraReadyProvider", [](Ref& ref) {
  auto camera = ref.watch(dialogCameraProvider)->camera();
  return camera && camera->isInitialized() && camera->isOpen();
});

}  // namespace kv
