#include "features/firmware_management/domain/usecases/uvc_firmware_update_usecase.h"

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/firmware_management/domain/usecases/firmware_progress_queue.h"

namespace kv {

namespace {

constexpr const char* kTag = "UvcFirmwareUpdateUseCase";
constexpr const char* kUvcWriteHeader = "Updating UVC Firmware";

// Runs the write and hands its result over when it returns, closing the progress queue first.
QCoro::Task<> writeImage(std::string path, FirmwareProgressQueue queue, Completer<KyStatusResult> done) {
  KyStatusResult result = KyStatusResult::failure("UVC firmware update failed");
  try {
    result = co_await KoviraSDKService::upgradeFX3FW(std::move(path), queue.reporter());
  } catch (...) {
    result = KyStatusResult::failure(errorText(std::current_exception()));
  }
  queue.close();
  done.complete(std::move(result));
}

}  // namespace

UvcFirmwareUpdateUseCase::UvcFirmwareUpdateUseCase(std::shared_ptr<CameraStreamingService> streaming,
                                                   std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware,
                                                   std::shared_ptr<CameraHandleService> handles,
                                                   FirmwareFileResolver::Options resolverOptions)
    : streaming_(std::move(streaming)),
      handles_(std::move(handles)),
      resolver_(std::make_shared<FirmwareFileResolver>(std::move(downloadFirmware), std::move(resolverOptions))) {}

QCoro::Task<> UvcFirmwareUpdateUseCase::call(UvcFirmwareUpdateParams params, FirmwareUpdateSink sink) {
  try {
    auto running = run(std::move(params), sink);
    co_await std::move(running);
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("UVC firmware update error: " + error, kTag);
    sink(FirmwareUpdateProgressEntity::error("Unexpected error during UVC firmware update: " + error));
  }
}

QCoro::Task<> UvcFirmwareUpdateUseCase::run(UvcFirmwareUpdateParams params, FirmwareUpdateSink sink) {
  using Step = FirmwareUpdateStep;
  using Event = FirmwareUpdateProgressEntity;
  auto resolver = resolver_;
  auto streaming = streaming_;
  auto handles = handles_;
  const StopRecordingIfRunning stopRecording = stopRecording_;
  const std::string devicePath = params.camera.devicePath();

  if (!sink(Event::updating("Preparing Firmware", 0, false, Step::downloadingFirmware))) co_return;
  auto resolving = resolver->resolveFirmwareFile(params.firmware, params.firmwareType, params.localFilePath,
                                                 params.mode, std::nullopt, kTag);
  const std::optional<FirmwareFileResult> file = co_await std::move(resolving);
  if (!file) {
    sink(Event::error(
        "Failed to resolve firmware file. Please check your internet connection or ensure firmware is available "
        "offline."));
    co_return;
  }
  devLogInfo(firmwareSourceLogText(file->source), kTag);

  if (stopRecording) {
    auto saving = stopRecording(devicePath);
    co_await std::move(saving);
  }
  auto stopping = streaming->stopStreaming(devicePath);
  const Result<Unit> stopped = co_await std::move(stopping);
  if (stopped.isLeft()) {
    sink(Event::error("Failed to stop streaming"));
    co_return;
  }

  const std::optional<KyCameraHandle> handle = handles->getCameraHandle(devicePath);
  if (!handle) {
    sink(Event::error("Failed to get camera handle"));
    co_return;
  }

  if (!params.isRescueMode) {
    if (!sink(Event::updating("Switching to program mode", 0, false, Step::switchingToProgramMode))) co_return;
    const KyStatusResult programMode = co_await KoviraSDKService::gotoFX3ProgramMode(*handle);
    if (!programMode.isSuccess()) {
      sink(Event::error("Failed to switch to program mode"));
      co_return;
    }
  }

  if (!sink(Event::updating(kUvcWriteHeader, 0, true, Step::updatingUvcFirmware, "Please wait..."))) co_return;
  devLogInfo("Starting UVC firmware update...", kTag);
  FirmwareProgressQueue queue;
  Completer<KyStatusResult> written;
  spawn(writeImage(file->filePath, queue, written));
  while (const std::optional<int> percent = co_await queue.next()) {
    devLogInfo("UVC firmware update progress: " + std::to_string(*percent) + "%", kTag);
    if (!sink(Event::updating(kUvcWriteHeader, *percent, true, Step::updatingUvcFirmware,
                              std::to_string(*percent) + "%"))) {
      co_return;
    }
    if (*percent >= 100) break;
  }
  const KyStatusResult result = co_await written;
  if (!result.isSuccess()) {
    devLogError("UVC firmware update failed", kTag, result.error());
    sink(Event::error("UVC firmware update failed"));
    co_return;
  }

  if (!sink(Event::updating("Switching to normal mode", 100, false, Step::switchingToNormalMode))) co_return;
  devLogInfo("Executing success callback after UVC firmware update", kTag);
  if (params.onSuccess) params.onSuccess();
  Event success;
  success.state = FirmwareUpdateState::success;
  success.progress = 100;
  success.headerText = "Congrats!";
  success.subheaderText = "Updated Successfully! Please select the camera to refresh.";
  sink(success);
  devLogInfo("UVC firmware update completed successfully", kTag);
}

}  // namespace kv
