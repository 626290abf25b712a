#include "features/firmware_management/presentation/providers/firmware_catalogue_providers.h"

#include "core/platform/service_locator.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/usecases/get_firmware_for_module_usecase.h"

namespace kv {

namespace {

constexpr const char* kAvailabilityTag = "FirmwareAvailabilityProvider";

// The lookup does not hold the use case while it waits: the service locator's reset may end the
// catalogue source, and with it the fetch.
QCoro::Task<Result<std::vector<FirmwareItemEntity>>> lookUp(const FirmwareLoadParams& key) {
  auto lookingUp = sl.get<GetFirmwareForModuleUseCase>()->call({key.moduleName, key.firmwareType, key.includeBeta});
  co_return co_await std::move(lookingUp);
}

QCoro::Task<std::vector<FirmwareItemEntity>> loadItems(FirmwareLoadParams key) {
  const auto result = co_await lookUp(key);
  if (result.isLeft()) throw Exception(result.leftValue().message());
  co_return result.rightValue();
}

QCoro::Task<FirmwareAvailability> checkAvailability(FirmwareLoadParams key) {
  const std::string name = displayName(key.firmwareType);
  try {
    devLogInfo("Checking firmware availability for " + name + " - " + key.moduleName, kAvailabilityTag);
    const auto result = co_await lookUp(key);
    if (result.isLeft()) {
      devLogInfo("Firmware unavailable for " + name + ": " + result.leftValue().message(), kAvailabilityTag);
      co_return FirmwareAvailability::unavailable;
    }
    if (result.rightValue().empty()) {
      devLogInfo("Firmware list empty for " + name, kAvailabilityTag);
      co_return FirmwareAvailability::unavailable;
    }
    devLogInfo("Firmware available for " + name + ": " + std::to_string(result.rightValue().size()) + " items",
               kAvailabilityTag);
    co_return FirmwareAvailability::available;
  } catch (...) {
    devLogError("Error checking firmware availability: " + errorText(std::current_exception()), kAvailabilityTag);
  }
  co_return FirmwareAvailability::unavailable;
}

}  // namespace

const ProviderFamily<NotifierProvider<FirmwareItemsNotifier>, FirmwareLoadParams> firmwareItemsProvider(
    "firmwareItemsProvider",
    [](const FirmwareLoadParams& key) {
      return [key](Ref&) { return std::make_shared<FirmwareItemsNotifier>([key] { return loadItems(key); }); };
    },
    false);

const ProviderFamily<NotifierProvider<FirmwareAvailabilityNotifier>, FirmwareLoadParams> firmwareAvailabilityProvider(
    "firmwareAvailabilityProvider",
    [](const FirmwareLoadParams& key) {
      return [key](Ref&) {
        return std::make_shared<FirmwareAvailabilityNotifier>([key] { return checkAvailability(key); });
      };
    },
    false);

const Provider<bool> firmwareOfflineModeProvider("firmwareOfflineModeProvider", [](Ref&) {
  return sl.get<FirmwareRemoteDataSource>()->isOfflineMode();
});

const Provider<std::shared_ptr<DownloadFirmwareUseCase>> downloadFirmwareUseCaseProvider(
    "downloadFirmwareUseCaseProvider", [](Ref&) { return sl.get<DownloadFirmwareUseCase>(); });

}  // namespace kv
