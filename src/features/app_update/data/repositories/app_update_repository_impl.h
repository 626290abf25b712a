/*
 * Declares the repository that stands between the version check's use cases and its data source.
 */
#pragma once

#include <memory>

#include "features/app_update/domain/repositories/app_update_repository.h"

namespace kv {

// The forward declaration suffices for a shared_ptr member and keeps the data source's header out
// of this one.
class AppUpdateRemoteDataSource;

class AppUpdateRepositoryImpl : public AppUpdateRepository {
 public:
  explicit AppUpdateRepositoryImpl(std::shared_ptr<AppUpdateRemoteDataSource> remoteDataSource)
      : remoteDataSource_(std::move(remoteDataSource)) {}

  QCoro::Task<Result<AppVersionEntity>> checkForUpdates(std::string currentVersion) override;

 private:
  std::shared_ptr<AppUpdateRemoteDataSource> remoteDataSource_;
};

}  // namespace kv
