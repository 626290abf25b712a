#include "features/firmware_management/domain/usecases/sensor_firmware_update_usecase.h"

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/domain/services/camera_streaming_service.h"
#include "features/camera_management/domain/usecases/camera_usecases.h"
#include "features/firmware_management/domain/usecases/firmware_progress_queue.h"

namespace kv {

namespace {

constexpr const char* kTag = "SensorFirmwareUpdateUseCase";
constexpr const char* kSensorWriteHeader = "Updating...";

std::string interfaceText(KyCameraInterfaceType type) { return std::to_string(static_cast<int>(type)); }

QCoro::Task<> writeImage(KyCameraHandle handle, std::string path, FirmwareProgressQueue queue,
                         Completer<KyStatusResult> done) {
  KyStatusResult result = KyStatusResult::failure("Can't receive ISP bootdata");
  try {
    auto writing = KoviraSDKService::upgradeSensorFW(handle, std::move(path), queue.reporter());
    result = co_await std::move(writing);
  } catch (...) {
    result = KyStatusResult::failure(errorText(std::current_exception()));
  }
  queue.close();
  done.complete(std::move(result));
}

// Leaves the camera idle in its own format: stops the stream the run started and sets the
// camera's selected format again. Failures are only logged.
QCoro::Task<> leaveCameraIdle(SensorFirmwareUpdateUseCase::RunChanges changes, std::optional<int> ownFormatIndex) {
  if (!changes.handle || !changes.formatChanged) co_return;
  try {
    if (changes.streamStarted) {
      const KyStatusResult stopped = co_await KoviraSDKService::stopStreaming(*changes.handle);
      if (!stopped.isSuccess()) devLog("Failed to stop the update stream", kTag, LogLevel::warning, stopped.error());
    }
    if (ownFormatIndex) {
      const KyStatusResult restored = co_await KoviraSDKService::setFormat(*changes.handle, *ownFormatIndex);
      if (!restored.isSuccess())
        devLog("Failed to set the camera format again", kTag, LogLevel::warning, restored.error());
    }
  } catch (...) {
    devLogWarning("Failed to leave the camera idle: " + errorText(std::current_exception()), kTag);
  }
}

}  // namespace

SensorFirmwareUpdateUseCase::SensorFirmwareUpdateUseCase(std::shared_ptr<CameraStreamingService> streaming,
                                                         std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware,
                                                         std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag,
                                                         std::shared_ptr<CameraHandleService> handles,
                                                         FirmwareFileResolver::Options resolverOptions)
    : streaming_(std::move(streaming)),
      setOspProfileFlag_(std::move(setOspProfileFlag)),
      handles_(std::move(handles)),
      resolver_(std::make_shared<FirmwareFileResolver>(std::move(downloadFirmware), std::move(resolverOptions))) {}

std::optional<int> SensorFirmwareUpdateUseCase::smallestFormatIndex(const std::vector<CameraFormatEntity>& formats) {
  std::optional<int> smallest;
  std::optional<int> smallestMjpg;
  long long smallestPixels = 0;
  long long smallestMjpgPixels = 0;
  for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
    const auto& format = formats[static_cast<size_t>(i)];
    const long long pixels = static_cast<long long>(format.width()) * format.height();
    if (!smallest || pixels < smallestPixels) {
      smallest = i;
      smallestPixels = pixels;
    }
    if (format.format() == KyImageFormat::mjpg && (!smallestMjpg || pixels < smallestMjpgPixels)) {
      smallestMjpg = i;
      smallestMjpgPixels = pixels;
    }
  }
  return smallestMjpg ? smallestMjpg : smallest;
}

std::string SensorFirmwareUpdateUseCase::cleanFailedText(const std::optional<std::string>& error) {
  return "Clean ISP bootdata failed: " + (error && !error->empty() ? *error : std::string("Unknown error"));
}

QCoro::Task<> SensorFirmwareUpdateUseCase::call(SensorFirmwareUpdateParams params, FirmwareUpdateSink sink) {
  try {
    auto running = run(std::move(params), sink);
    co_await std::move(running);
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("Sensor Firmware Update error: " + error, kTag);
    sink(FirmwareUpdateProgressEntity::error("Unexpected error: " + error));
  }
}

QCoro::Task<> SensorFirmwareUpdateUseCase::run(SensorFirmwareUpdateParams params, FirmwareUpdateSink sink) {
  RunChanges changes;
  const std::optional<int> ownFormatIndex = params.camera.selectedFormatIndex();
  auto stepping = steps(std::move(params), sink, changes);
  const std::optional<FirmwareUpdateProgressEntity> last = co_await std::move(stepping);
  // Before its last event the run leaves the camera idle in its own format.
  auto leaving = leaveCameraIdle(changes, ownFormatIndex);
  co_await std::move(leaving);
  if (last) sink(*last);
}

QCoro::Task<std::optional<FirmwareUpdateProgressEntity>> SensorFirmwareUpdateUseCase::steps(
    SensorFirmwareUpdateParams params, FirmwareUpdateSink sink, RunChanges& changes) {
  using Step = FirmwareUpdateStep;
  using Event = FirmwareUpdateProgressEntity;
  auto resolver = resolver_;
  auto streaming = streaming_;
  auto handles = handles_;
  auto setOspProfileFlag = setOspProfileFlag_;
  const Delay wait = delay_ ? delay_ : Delay([](int ms) { return delay(ms); });
  const StopRecordingIfRunning stopRecording = stopRecording_;
  const CameraEntity camera = params.camera;
  const std::string devicePath = camera.devicePath();
  const bool isUsb = camera.interfaceType() == KyCameraInterfaceType::usb;
  const bool isMipi = camera.interfaceType() == KyCameraInterfaceType::mipiCsi2;

  // Decided once, before anything else.
  const bool resetAfterWrite = isUsb && params.currentUvcVersion != kNoResetUvcVersion;

  if (!sink(Event::updating("Preparing Firmware", 0, false, Step::downloadingSensorFirmware))) co_return std::nullopt;
  auto resolving = resolver->resolveFirmwareFile(params.firmware, params.firmwareType, params.localFilePath,
                                                 params.mode, camera.sensorModule(), kTag);
  const std::optional<FirmwareFileResult> file = co_await std::move(resolving);
  if (!file) {
    co_return Event::error(
        "Failed to resolve firmware file. Please check your internet connection or ensure firmware is available "
        "offline.");
  }
  devLogInfo(firmwareSourceLogText(file->source), kTag);

  if (!sink(Event::updating("Start update sensor firmware", 0, false, Step::startingSensorUpdate)))
    co_return std::nullopt;
  const std::optional<int> formatIndex = smallestFormatIndex(camera.formatList());
  if (!formatIndex) co_return Event::error("No suitable format found for streaming");
  changes.handle = handles->getCameraHandle(devicePath);
  if (!changes.handle) co_return Event::error("Camera handle not available");
  devLogInfo("Sensor Firmware Update: Stopping current streaming", kTag);
  if (stopRecording) {
    auto saving = stopRecording(devicePath);
    co_await std::move(saving);
  }
  auto stopping = streaming->stopStreaming(devicePath);
  co_await std::move(stopping);

  devLogInfo("Setting format to lowest resolution (index: " + std::to_string(*formatIndex) + ")", kTag);
  const KyStatusResult formatSet = co_await KoviraSDKService::setFormat(*changes.handle, *formatIndex);
  if (!formatSet.isSuccess()) {
    devLogError("Failed to set camera format: " + formatSet.error().value_or(""), kTag);
    co_return Event::error("Failed to set camera format");
  }
  devLogInfo("Format set successfully", kTag);
  changes.formatChanged = true;
  if (isUsb) {
    devLogInfo("Starting streaming for USB camera", kTag);
    const KyStatusResult started = co_await KoviraSDKService::startStreaming(*changes.handle);
    if (!started.isSuccess()) {
      devLogError("Failed to start streaming: " + started.error().value_or(""), kTag);
      co_return Event::error("Failed to start streaming");
    }
    changes.streamStarted = true;
    devLogInfo("Streaming started successfully", kTag);
  } else {
    devLogInfo(
        "Skipping streaming start for non-USB camera (interfaceType: " + interfaceText(camera.interfaceType()) + ")",
        kTag);
  }

  const std::optional<KyCameraHandle> handle = handles->getCameraHandle(devicePath);
  if (!handle) co_return Event::error("Camera handle not available");
  changes.handle = handle;

  if (!sink(Event::updating("Cleaning ISP bootdata ...", 0, false, Step::cleaningIspBootdata))) co_return std::nullopt;
  devLogInfo("Start update sensor firmware", kTag);
  devLogInfo("Cleaning ISP bootdata ...", kTag);
  const KyStatusResult cleaned = co_await KoviraSDKService::cleanSensorFW(*handle);
  if (!cleaned.isSuccess()) {
    const std::string message = cleanFailedText(cleaned.error());
    devLogError(message, kTag);
    co_return Event::error(message);
  }
  devLogInfo("Clean ISP bootdata successful", kTag);

  if (!sink(Event::updating(kSensorWriteHeader, 0, true, Step::updatingSensorFirmware))) co_return std::nullopt;
  devLogInfo("Retrieving ISP bootdata ...", kTag);
  FirmwareProgressQueue queue;
  Completer<KyStatusResult> written;
  spawn(writeImage(*handle, file->filePath, queue, written));
  while (const std::optional<int> percent = co_await queue.next()) {
    devLogInfo("Sensor firmware update progress: " + std::to_string(*percent) + "%", kTag);
    if (!sink(Event::updating(kSensorWriteHeader, *percent, true, Step::updatingSensorFirmware,
                              std::to_string(*percent) + "%"))) {
      co_return std::nullopt;
    }
    if (*percent >= 100) break;
  }
  const KyStatusResult result = co_await written;
  if (!result.isSuccess()) {
    devLogError("Can't receive ISP bootdata", kTag, result.error());
    co_return Event::error("Can't receive ISP bootdata");
  }
  devLogInfo("UpgradeSensorFW successful", kTag);

  if (!sink(Event::updating("Setting OSP profile flag", 0, false, Step::settingOspProfile, "Please wait ...")))
    co_return std::nullopt;
  if (params.firmware && !isMipi) {
    try {
      for (KyOspProfileFlag flag : {KyOspProfileFlag::enabledAndSave, KyOspProfileFlag::disabled}) {
        auto setting = setOspProfileFlag->call(camera, flag);
        const Result<CameraEntity> updated = co_await std::move(setting);
        if (updated.isRight() && params.onOspProfileFlagSet) params.onOspProfileFlagSet(updated.rightValue());
      }
    } catch (...) {
      devLogWarning("OSP profile setting failed, but continuing: " + errorText(std::current_exception()), kTag);
    }
  }

  if (resetAfterWrite) {
    if (!sink(Event::updating("Reset UVC", 0, false, Step::resettingUvc, "Please wait ..."))) co_return std::nullopt;
    devLogInfo("Reset UVC ...", kTag);
    const KyStatusResult reset = co_await KoviraSDKService::resetUVC(*handle);
    if (reset.isSuccess()) {
      co_await wait(kAfterResetMs);
    } else {
      devLog("Reset UVC failed", kTag, LogLevel::warning, reset.error());
    }
  }

  Event success;
  success.state = FirmwareUpdateState::success;
  success.progress = 100;
  success.headerText = "Congrats!";
  success.subheaderText = "Updated Successfully!";
  co_return success;
}

}  // namespace kv
