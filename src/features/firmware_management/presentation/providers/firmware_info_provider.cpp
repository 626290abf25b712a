#include "features/firmware_management/presentation/providers/firmware_info_provider.h"

#include <QPointer>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/camera_management/presentation/providers/camera_connection_provider.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"
#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"

namespace kv {

namespace {

constexpr const char* kTag = "FirmwareInfoProvider";

std::optional<std::string> selectedPath(const CameraConnectionValue& value) {
  if (!value.hasData() || !value.value().selectedCamera) return std::nullopt;
  return value.value().selectedCamera->devicePath();
}

}  // namespace

FirmwareInfoNotifier::FirmwareInfoNotifier(std::shared_ptr<GetFirmwareInfoUseCase> getFirmwareInfo,
                                           std::shared_ptr<EnhancedCameraConnectionNotifier> connection)
    : StateNotifier(FirmwareInfoValue::data(std::nullopt)),
      getFirmwareInfo_(std::move(getFirmwareInfo)),
      connection_(std::move(connection)) {
  listenerId_ = connection_->listen([this](const CameraConnectionValue& previous, const CameraConnectionValue& next) {
    const std::optional<std::string> before = selectedPath(previous);
    const std::optional<std::string> after = selectedPath(next);
    if (before == after) return;
    if (!after) {
      devLogInfo("FirmwareInfo: Clearing firmware info", kTag);
      setState(FirmwareInfoValue::data(std::nullopt));
      return;
    }
    devLogInfo("FirmwareInfo: Camera selected, automatically fetching firmware info for device " + *after, kTag);
    spawn(fetch(*next.value().selectedCamera));
  });
}

FirmwareInfoNotifier::~FirmwareInfoNotifier() { connection_->removeListener(listenerId_); }

QCoro::Task<> FirmwareInfoNotifier::refreshFirmwareInfo() {
  const CameraConnectionValue& connection = connection_->state();
  if (!connection.hasData() || !connection.value().selectedCamera) co_return;
  auto fetching = fetch(*connection.value().selectedCamera);
  co_await std::move(fetching);
}

QCoro::Task<> FirmwareInfoNotifier::fetch(CameraEntity camera) {
  QPointer<FirmwareInfoNotifier> self(this);
  auto useCase = getFirmwareInfo_;
  devLogInfo("FirmwareInfo: Fetching firmware info for camera " + camera.devicePath() + "...", kTag);
  setState(FirmwareInfoValue::loading());
  try {
    auto reading = useCase->call(std::move(camera));
    const Result<FirmwareInfoEntity> result = co_await std::move(reading);
    if (!self) co_return;
    if (result.isRight()) {
      devLogInfo("FirmwareInfo: Firmware info retrieved successfully", kTag);
      self->setState(FirmwareInfoValue::data(result.rightValue()));
    } else {
      devLogError("FirmwareInfo: Failed to get firmware info - " + result.leftValue().message(), kTag);
      self->setState(FirmwareInfoValue::error(result.leftValue().message()));
    }
  } catch (...) {
    const std::string error = errorText(std::current_exception());
    devLogError("FirmwareInfo: Unexpected error during firmware info fetch: " + error, kTag);
    if (self) self->setState(FirmwareInfoValue::error(error));
  }
}

const NotifierProvider<FirmwareInfoNotifier> firmwareInfoProvider("firmwareInfoProvider", [](Ref& ref) {
  return std::make_shared<FirmwareInfoNotifier>(ref.watch(getFirmwareInfoUseCaseProvider),
                                                ref.read(cameraConnectionProvider));
});

const Provider<std::optional<FirmwareInfoEntity>> currentFirmwareInfoProvider(
    "currentFirmwareInfoProvider", [](Ref& ref) -> std::optional<FirmwareInfoEntity> {
      const auto notifier = ref.watch(firmwareInfoProvider);
      const FirmwareInfoValue& value = notifier->state();
      if (!value.hasData()) return std::nullopt;
      return value.value();
    });

}  // namespace kv
