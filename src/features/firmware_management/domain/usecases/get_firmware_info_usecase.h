#pragma once

#include <memory>

#include "features/firmware_management/domain/repositories/firmware_info_repository.h"

namespace kv {

// The firmware versions of an opened camera.
class GetFirmwareInfoUseCase {
 public:
  explicit GetFirmwareInfoUseCase(std::shared_ptr<FirmwareInfoRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~GetFirmwareInfoUseCase() = default;

  virtual QCoro::Task<Result<FirmwareInfoEntity>> call(CameraEntity camera) {
    return repository_->getFirmwareInfo(std::move(camera));
  }

 private:
  std::shared_ptr<FirmwareInfoRepository> repository_;
};

}  // namespace kv
