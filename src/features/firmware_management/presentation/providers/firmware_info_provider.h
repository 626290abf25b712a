#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_info_entity.h"

namespace kv {

class EnhancedCameraConnectionNotifier;
class GetFirmwareInfoUseCase;

using FirmwareInfoValue = AsyncValue<std::optional<FirmwareInfoEntity>>;

// The firmware versions of the main camera: fetched again whenever another device path becomes
// the main camera, cleared when none is; a new record of the same camera fetches nothing.
class FirmwareInfoNotifier : public StateNotifier<FirmwareInfoValue> {
  Q_OBJECT
 public:
  FirmwareInfoNotifier(std::shared_ptr<GetFirmwareInfoUseCase> getFirmwareInfo,
                       std::shared_ptr<EnhancedCameraConnectionNotifier> connection);
  ~FirmwareInfoNotifier() override;

  // Fetches the versions of the connection state's selected camera; nothing without one.
  QCoro::Task<> refreshFirmwareInfo();

 private:
  QCoro::Task<> fetch(CameraEntity camera);

  std::shared_ptr<GetFirmwareInfoUseCase> getFirmwareInfo_;
  std::shared_ptr<EnhancedCameraConnectionNotifier> connection_;
  int listenerId_ = 0;
};

extern const NotifierProvider<FirmwareInfoNotifier> firmwareInfoProvider;
// The held versions; none while loading or failed.
extern const Provider<std::optional<FirmwareInfoEntity>> currentFirmwareInfoProvider;

}  // namespace kv
