#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"

#include "core/platform/text_forms.h"

namespace kv {

QCoro::Task<Result<std::string>> DownloadFirmwareUseCase::call(FirmwareItemEntity firmware, std::string savePath) {
  try {
    auto pending = repository_->downloadFirmware(std::move(savePath), std::move(firmware.url));
    co_return co_await std::move(pending);
  } catch (...) {
    co_return failure<std::string>(
        ServerFailure("Failed to download firmware: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
