#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/domain/entities/firmware_update_enums.h"
#include "features/firmware_management/domain/services/firmware_file_resolver.h"
#include "features/firmware_management/domain/usecases/firmware_update_sink.h"
#include "kovirasdk/ky_camera_handle.h"

namespace kv {

class CameraHandleService;
class CameraStreamingService;
class DownloadFirmwareUseCase;
class SetOspProfileFlagUseCase;

// One sensor (ISP or RAVN) firmware write.
struct SensorFirmwareUpdateParams {
  CameraEntity camera;
  std::optional<FirmwareItemEntity> firmware{};
  std::optional<std::string> localFilePath{};
  FirmwareType firmwareType = FirmwareType::sensor;
  FirmwareUpdateMode mode = FirmwareUpdateMode::online;
  // The UVC version last read from the camera; empty when none is known.
  std::string currentUvcVersion{};
  // Gets the camera after each on-sensor profile flag write that succeeded.
  std::function<void(const CameraEntity&)> onOspProfileFlagSet{};
};

// Writes sensor firmware: stops the preview, streams the smallest format (USB), erases the ISP
// boot data, writes with percentages, sets the on-sensor profile flag and resets the UVC side
// unless its version makes that unneeded. Before its last event the camera is left idle in its
// own format again. Every step is an event; the run ends at its success or error event.
class SensorFirmwareUpdateUseCase {
 public:
  using Delay = std::function<QCoro::Task<>(int ms)>;
  using StopRecordingIfRunning = std::function<QCoro::Task<>(std::string devicePath)>;

  // The UVC version after which no reset is made.
  static constexpr const char* kNoResetUvcVersion = "23.12.01";
  static constexpr int kAfterResetMs = 3000;

  SensorFirmwareUpdateUseCase(std::shared_ptr<CameraStreamingService> streaming,
                              std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware,
                              std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag,
                              std::shared_ptr<CameraHandleService> handles,
                              FirmwareFileResolver::Options resolverOptions = FirmwareFileResolver::Options());

  virtual ~SensorFirmwareUpdateUseCase() = default;

  // Completes when the run has ended or the sink cancelled it. Never raises.
  virtual QCoro::Task<> call(SensorFirmwareUpdateParams params, FirmwareUpdateSink sink);

  // The wait after a good reset (default: kv::delay).
  void setDelay(Delay delay) { delay_ = std::move(delay); }
  // Saves a running recording of the camera before its stream stops.
  void setStopRecordingIfRunning(StopRecordingIfRunning stop) { stopRecording_ = std::move(stop); }

  // The position of the smallest MJPG format, else of the smallest format; the first of equal sizes.
  static std::optional<int> smallestFormatIndex(const std::vector<CameraFormatEntity>& formats);
  // "Clean ISP bootdata failed: " and the SDK's error, or "Unknown error" without one.
  static std::string cleanFailedText(const std::optional<std::string>& error);

  // What a run changed on the camera and sets back before its last event.
  struct RunChanges {
    std::optional<KyCameraHandle> handle;
    bool formatChanged = false;
    bool streamStarted = false;
  };

 private:
  QCoro::Task<> run(SensorFirmwareUpdateParams params, FirmwareUpdateSink sink);
  // The steps up to the last event, which they give (none when the sink cancelled the run).
  QCoro::Task<std::optional<FirmwareUpdateProgressEntity>> steps(SensorFirmwareUpdateParams params,
                                                                 FirmwareUpdateSink sink, RunChanges& changes);

  std::shared_ptr<CameraStreamingService> streaming_;
  std::shared_ptr<SetOspProfileFlagUseCase> setOspProfileFlag_;
  std::shared_ptr<CameraHandleService> handles_;
  std::shared_ptr<FirmwareFileResolver> resolver_;
  Delay delay_;
  StopRecordingIfRunning stopRecording_;
};

}  // namespace kv
