#pragma once

#include <memory>

#include "features/firmware_management/domain/repositories/firmware_repository.h"

namespace kv {

// Registered with the firmware repository; they offer no operation.
class GetFirmwareListUseCase {
 public:
  explicit GetFirmwareListUseCase(std::shared_ptr<FirmwareRepository> repository)
      : repository_(std::move(repository)) {}

 private:
  std::shared_ptr<FirmwareRepository> repository_;
};

class GetCameraModulesUseCase {
 public:
  explicit GetCameraModulesUseCase(std::shared_ptr<FirmwareRepository> repository)
      : repository_(std::move(repository)) {}

 private:
  std::shared_ptr<FirmwareRepository> repository_;
};

}  // namespace kv
