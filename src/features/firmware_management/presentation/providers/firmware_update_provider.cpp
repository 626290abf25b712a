#include "features/firmware_management/presentation/providers/firmware_update_provider.h"

#include <QPointer>

#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"

namespace kv {

namespace {

constexpr const char* kTag = "FirmwareUpdateNotifier";

bool endsTheRun(const FirmwareUpdateProgressEntity& event) {
  return event.state == FirmwareUpdateState::success || event.state == FirmwareUpdateState::error;
}

// The hook that saves the application's running recording before a flow stops the stream.
std::function<QCoro::Task<>(std::string)> stopRecordingOf(ProviderContainer& container) {
  ProviderContainer* scope = &container;
  return [scope](std::string) { return stopVideoRecordingIfRunning(*scope); };
}

}  // namespace

FirmwareUpdateProgressEntity FirmwareUpdateNotifier::initialValue() {
  FirmwareUpdateProgressEntity value;
  value.headerText = "Are you sure?";
  value.subheaderText = "Are you sure you want to update?";
  return value;
}

FirmwareUpdateProgressEntity FirmwareUpdateNotifier::unexpectedError(const std::string& text) {
  return FirmwareUpdateProgressEntity::error("Unexpected error: " + text);
}

FirmwareUpdateNotifier::FirmwareUpdateNotifier(std::shared_ptr<UvcFirmwareUpdateUseCase> uvcUpdate,
                                               std::shared_ptr<SensorFirmwareUpdateUseCase> sensorUpdate, Hooks hooks)
    : StateNotifier(initialValue()),
      uvcUpdate_(std::move(uvcUpdate)),
      sensorUpdate_(std::move(sensorUpdate)),
      hooks_(std::move(hooks)) {}

QCoro::Task<> FirmwareUpdateNotifier::startUvcUpdate(UvcFirmwareUpdateParams params) {
  auto useCase = uvcUpdate_;
  const std::string devicePath = params.camera.devicePath();
  Run run = [useCase, params](FirmwareUpdateSink sink) { return useCase->call(params, sink); };
  auto running = runUpdate(devicePath, std::move(run));
  co_await std::move(running);
}

QCoro::Task<> FirmwareUpdateNotifier::startSensorUpdate(SensorFirmwareUpdateParams params) {
  auto useCase = sensorUpdate_;
  const std::string devicePath = params.camera.devicePath();
  if (auto publish = hooks_.onOspProfileFlagSet) {
    auto caller = std::move(params.onOspProfileFlagSet);
    params.onOspProfileFlagSet = [caller, publish](const CameraEntity& camera) {
      if (caller) caller(camera);
      publish(camera);
    };
  }
  Run run = [useCase, params](FirmwareUpdateSink sink) { return useCase->call(params, sink); };
  auto running = runUpdate(devicePath, std::move(run));
  co_await std::move(running);
}

void FirmwareUpdateNotifier::reset() { setState(initialValue()); }

QCoro::Task<> FirmwareUpdateNotifier::runUpdate(std::string devicePath, Run run) {
  if (running_) {
    devLogWarning("Firmware update already running - ignoring the second start", kTag);
    co_return;
  }
  running_ = true;
  QPointer<FirmwareUpdateNotifier> self(this);
  auto ended = std::make_shared<bool>(false);
  FirmwareUpdateSink sink = [self, ended, devicePath](const FirmwareUpdateProgressEntity& event) {
    if (*ended || !self) return false;
    *ended = endsTheRun(event);
    self->forceState(event);
    self->syncStreamFlag(devicePath);
    return !*ended;
  };
  try {
    auto running = run(sink);
    co_await std::move(running);
  } catch (...) {
    if (!*ended && self) self->forceState(unexpectedError(errorText(std::current_exception())));
    *ended = true;
  }
  if (!self) co_return;
  if (!*ended) forceState(unexpectedError("update ended without a result"));
  running_ = false;
  syncStreamFlag(devicePath);
}

void FirmwareUpdateNotifier::syncStreamFlag(const std::string& devicePath) const {
  if (hooks_.syncStreamFlag) hooks_.syncStreamFlag(devicePath);
}

const Provider<std::shared_ptr<CameraStreamingService>> cameraStreamingServiceProvider(
    "cameraStreamingServiceProvider", [](Ref&) { return sl.get<CameraStreamingService>(); });

const Provider<std::shared_ptr<UvcFirmwareUpdateUseCase>> uvcFirmwareUpdateUseCaseProvider(
    "uvcFirmwareUpdateUseCaseProvider", [](Ref& ref) {
      auto useCase = std::make_shared<UvcFirmwareUpdateUseCase>(ref.watch(cameraStreamingServiceProvider),
                                                                ref.watch(downloadFirmwareUseCaseProvider),
                                                                ref.watch(cameraHandleServiceProvider));
      useCase->setStopRecordingIfRunning(stopRecordingOf(ref.container()));
      return useCase;
    });

const Provider<std::shared_ptr<SensorFirmwareUpdateUseCase>> sensorFirmwareUpdateUseCaseProvider(
    "sensorFirmwareUpdateUseCaseProvider", [](Ref& ref) {
      auto useCase = std::make_shared<SensorFirmwareUpdateUseCase>(
          ref.watch(cameraStreamingServiceProvider), ref.watch(downloadFirmwareUseCaseProvider),
          ref.watch(setOspProfileFlagUseCaseProvider), ref.watch(cameraHandleServiceProvider));
      useCase->setStopRecordingIfRunning(stopRecordingOf(ref.container()));
      return useCase;
    });

const NotifierProvider<FirmwareUpdateNotifier> firmwareUpdateProvider("firmwareUpdateProvider", [](Ref& ref) {
  ProviderContainer* container = &ref.container();
  FirmwareUpdateNotifier::Hooks hooks{
      .syncStreamFlag =
          [container](const std::string& devicePath) { container->read(cameraStreamProvider)->syncState(devicePath); },
      .onOspProfileFlagSet =
          [container](const CameraEntity& camera) {
            // The main camera's published flag follows what the camera now holds.
            auto selected = container->read(selectedCameraProvider);
            const std::optional<CameraEntity> main = selected->camera();
            if (!main || main->devicePath() != camera.devicePath()) return;
            selected->updateCameraState(main->copyWith({.ospProfileFlag = camera.ospProfileFlag()}));
          }};
  return std::make_shared<FirmwareUpdateNotifier>(ref.watch(uvcFirmwareUpdateUseCaseProvider),
                                                  ref.watch(sensorFirmwareUpdateUseCaseProvider), std::move(hooks));
});

const Provider<bool> canDismissFirmwareUpdateDialogProvider("canDismissFirmwareUpdateDialogProvider", [](Ref& ref) {
  return ref.watch(firmwareUpdateProvider)->state().state != FirmwareUpdateState::updating;
});

const NotifierProvider<UvcRescueModeNotifier> uvcRescueModeProvider("uvcRescueModeProvider", [](Ref&) {
  return std::make_shared<UvcRescueModeNotifier>();
});

}  // namespace kv
