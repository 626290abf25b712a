#pragma once

#include <memory>

#include "features/firmware_management/domain/repositories/firmware_repository.h"

namespace kv {

class FirmwareRemoteDataSource;

// Joins the two catalogues: a UVC module finds its series' firmware entry, a sensor module its
// product entry in "isp_firmware".
class FirmwareRepositoryImpl : public FirmwareRepository {
 public:
  explicit FirmwareRepositoryImpl(std::shared_ptr<FirmwareRemoteDataSource> remoteDataSource)
      : remoteDataSource_(std::move(remoteDataSource)) {}

  QCoro::Task<Result<std::vector<FirmwareItemEntity>>> getFirmwareForModule(std::string module,
                                                                            FirmwareType firmwareType,
                                                                            bool includeBeta) override;

 private:
  std::shared_ptr<FirmwareRemoteDataSource> remoteDataSource_;
};

}  // namespace kv
