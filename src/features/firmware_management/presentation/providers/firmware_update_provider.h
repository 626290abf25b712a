#pragma once

#include <qcoro/qcorotask.h>
#include <functional>
#include <memory>
#include <string>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"
#include "features/firmware_management/domain/usecases/sensor_firmware_update_usecase.h"
#include "features/firmware_management/domain/usecases/uvc_firmware_update_usecase.h"

namespace kv {

class CameraStreamingService;

// Runs one firmware update at a time and publishes each of its events until the first success
// or error. A start while a run is active is ignored.
class FirmwareUpdateNotifier : public StateNotifier<FirmwareUpdateProgressEntity> {
  Q_OBJECT
 public:
  struct Hooks {
    // Brings the stream flag of a device path in line with its worker.
    std::function<void(const std::string& devicePath)> syncStreamFlag;
    // A camera whose on-sensor profile flag the run has written.
    std::function<void(const CameraEntity& camera)> onOspProfileFlagSet;
  };

  // "Are you sure?" / "Are you sure you want to update?".
  static FirmwareUpdateProgressEntity initialValue();
  // "Error" / "Update Failed" with "Unexpected error: " and the text.
  static FirmwareUpdateProgressEntity unexpectedError(const std::string& text);

  FirmwareUpdateNotifier(std::shared_ptr<UvcFirmwareUpdateUseCase> uvcUpdate,
                         std::shared_ptr<SensorFirmwareUpdateUseCase> sensorUpdate, Hooks hooks = Hooks());

  QCoro::Task<> startUvcUpdate(UvcFirmwareUpdateParams params);
  QCoro::Task<> startSensorUpdate(SensorFirmwareUpdateParams params);
  void reset();
  bool isRunning() const { return running_; }

 private:
  using Run = std::function<QCoro::Task<>(FirmwareUpdateSink sink)>;
  QCoro::Task<> runUpdate(std::string devicePath, Run run);
  void syncStreamFlag(const std::string& devicePath) const;

  std::shared_ptr<UvcFirmwareUpdateUseCase> uvcUpdate_;
  std::shared_ptr<SensorFirmwareUpdateUseCase> sensorUpdate_;
  Hooks hooks_;
  bool running_ = false;
};

// A settable flag; nothing sets the UVC rescue mode but tests.
class UvcRescueModeNotifier : public StateNotifier<bool> {
  Q_OBJECT
 public:
  UvcRescueModeNotifier() : StateNotifier(false) {}
  void set(bool value) { setState(value); }
};

extern const Provider<std::shared_ptr<CameraStreamingService>> cameraStreamingServiceProvider;
extern const Provider<std::shared_ptr<UvcFirmwareUpdateUseCase>> uvcFirmwareUpdateUseCaseProvider;
extern const Provider<std::shared_ptr<SensorFirmwareUpdateUseCase>> sensorFirmwareUpdateUseCaseProvider;
extern const NotifierProvider<FirmwareUpdateNotifier> firmwareUpdateProvider;
// True in the states initial, success and error; false while updating.
extern const Provider<bool> canDismissFirmwareUpdateDialogProvider;
extern const NotifierProvider<UvcRescueModeNotifier> uvcRescueModeProvider;

}  // namespace kv
