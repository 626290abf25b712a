#include "features/firmware_management/presentation/providers/get_firmware_info_usecase_provider.h"

#include "core/platform/service_locator.h"
#include "features/firmware_management/domain/usecases/get_firmware_info_usecase.h"

namespace kv {

const Provider<std::shared_ptr<GetFirmwareInfoUseCase>> getFirmwareInfoUseCaseProvider(
    "getFirmwareInfoUseCaseProvider", [](Ref&) { return sl.get<GetFirmwareInfoUseCase>(); });

}  // namespace kv
