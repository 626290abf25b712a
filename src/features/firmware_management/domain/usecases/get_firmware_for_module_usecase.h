#pragma once

#include <memory>
#include <string>

#include "features/firmware_management/domain/repositories/firmware_repository.h"

namespace kv {

struct GetFirmwareForModuleParams {
  // A UVC module name or a sensor module name.
  std::string module;
  FirmwareType firmwareType = FirmwareType::uvcWrc;
  bool includeBeta = false;
  bool operator==(const GetFirmwareForModuleParams&) const = default;
};

// The catalogue releases for a module and firmware kind.
class GetFirmwareForModuleUseCase {
 public:
  explicit GetFirmwareForModuleUseCase(std::shared_ptr<FirmwareRepository> repository)
      : repository_(std::move(repository)) {}

  QCoro::Task<Result<std::vector<FirmwareItemEntity>>> call(GetFirmwareForModuleParams params) {
    return repository_->getFirmwareForModule(std::move(params.module), params.firmwareType, params.includeBeta);
  }

 private:
  std::shared_ptr<FirmwareRepository> repository_;
};

}  // namespace kv
