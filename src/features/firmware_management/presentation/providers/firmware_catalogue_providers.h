#pragma once

#include <memory>
#include <vector>

#include "core/platform/state/future_notifier.h"
#include "core/platform/state/provider.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/presentation/providers/firmware_load_params.h"

namespace kv {

class DownloadFirmwareUseCase;

using FirmwareItemsNotifier = FutureNotifier<std::vector<FirmwareItemEntity>>;
using FirmwareAvailabilityNotifier = FutureNotifier<FirmwareAvailability>;

// The releases of one key, as the lookup returns them; a failed lookup is an error with the
// failure's message. Kept until invalidated.
extern const ProviderFamily<NotifierProvider<FirmwareItemsNotifier>, FirmwareLoadParams> firmwareItemsProvider;
// Whether the lookup of one key found releases; never an error. Kept until invalidated.
extern const ProviderFamily<NotifierProvider<FirmwareAvailabilityNotifier>, FirmwareLoadParams>
    firmwareAvailabilityProvider;
// The catalogue source's offline flag, read when computed (invalidate to read it again).
extern const Provider<bool> firmwareOfflineModeProvider;
extern const Provider<std::shared_ptr<DownloadFirmwareUseCase>> downloadFirmwareUseCaseProvider;

}  // namespace kv
