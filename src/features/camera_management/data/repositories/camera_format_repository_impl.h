#pragma once

#include <memory>

#include "features/camera_management/data/datasources/camera_format_remote_data_source.h"
#include "features/camera_management/domain/repositories/camera_format_repository.h"

namespace kv {

class CameraFormatRepositoryImpl : public CameraFormatRepository {
 public:
  explicit CameraFormatRepositoryImpl(std::shared_ptr<CameraFormatRemoteDataSource> remote)
      : remote_(std::move(remote)) {}

  // An uninitialised camera fails before any SDK call; data-source errors become ServerFailures.
  QCoro::Task<Result<std::vector<CameraFormatEntity>>> getFormatList(CameraEntity camera) override;
  // Also refuses a negative index ("Format index must be non-negative").
  QCoro::Task<Result<Unit>> setFormat(CameraEntity camera, int formatIndex) override;

 private:
  std::shared_ptr<CameraFormatRemoteDataSource> remote_;
};

}  // namespace kv
