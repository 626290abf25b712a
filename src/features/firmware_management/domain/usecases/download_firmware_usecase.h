#pragma once

#include <memory>
#include <string>

#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/repositories/firmware_download_repository.h"

namespace kv {

// Downloads a release's file to a path; gives the saved path. Never raises.
class DownloadFirmwareUseCase {
 public:
  explicit DownloadFirmwareUseCase(std::shared_ptr<FirmwareDownloadRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~DownloadFirmwareUseCase() = default;

  virtual QCoro::Task<Result<std::string>> call(FirmwareItemEntity firmware, std::string savePath);

 private:
  std::shared_ptr<FirmwareDownloadRepository> repository_;
};

}  // namespace kv
