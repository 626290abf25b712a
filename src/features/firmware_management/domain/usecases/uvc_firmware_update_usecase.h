#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/domain/entities/firmware_update_enums.h"
#include "features/firmware_management/domain/services/firmware_file_resolver.h"
#include "features/firmware_management/domain/usecases/firmware_update_sink.h"

namespace kv {

class CameraHandleService;
class CameraStreamingService;
class DownloadFirmwareUseCase;

// One UVC firmware write: the camera (its device path keys the stream and the handle), the file
// (a catalogue release or a picked file), and what to run just before the success event.
struct UvcFirmwareUpdateParams {
  CameraEntity camera;
  std::optional<FirmwareItemEntity> firmware{};
  std::optional<std::string> localFilePath{};
  FirmwareType firmwareType = FirmwareType::uvcWrc;
  FirmwareUpdateMode mode = FirmwareUpdateMode::online;
  // Skips the switch to program mode.
  bool isRescueMode = false;
  std::function<void()> onSuccess{};
};

// Writes a UVC firmware image into the camera's USB controller: resolves the file, stops the
// stream, switches to program mode and writes while the SDK reports percentages. Every step is an
// event; the run ends at its success or error event. Nothing is undone after a failure.
class UvcFirmwareUpdateUseCase {
 public:
  using StopRecordingIfRunning = std::function<QCoro::Task<>(std::string devicePath)>;

  UvcFirmwareUpdateUseCase(std::shared_ptr<CameraStreamingService> streaming,
                           std::shared_ptr<DownloadFirmwareUseCase> downloadFirmware,
                           std::shared_ptr<CameraHandleService> handles,
                           FirmwareFileResolver::Options resolverOptions = FirmwareFileResolver::Options());

  virtual ~UvcFirmwareUpdateUseCase() = default;

  // Completes when the run has ended or the sink cancelled it. Never raises.
  virtual QCoro::Task<> call(UvcFirmwareUpdateParams params, FirmwareUpdateSink sink);
  // Saves a running recording of the camera before its stream stops.
  void setStopRecordingIfRunning(StopRecordingIfRunning stop) { stopRecording_ = std::move(stop); }

 private:
  QCoro::Task<> run(UvcFirmwareUpdateParams params, FirmwareUpdateSink sink);

  std::shared_ptr<CameraStreamingService> streaming_;
  std::shared_ptr<CameraHandleService> handles_;
  std::shared_ptr<FirmwareFileResolver> resolver_;
  StopRecordingIfRunning stopRecording_;
};

}  // namespace kv
