/*
 * Calls the data source and turns its outcome into a Result: the model becomes an entity, and
 * exceptions become a ServerFailure.
 */
#include "features/app_update/data/repositories/app_update_repository_impl.h"

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "features/app_update/data/datasources/app_update_remote_data_source.h"

namespace kv {

QCoro::Task<Result<AppVersionEntity>> AppUpdateRepositoryImpl::checkForUpdates(std::string currentVersion) {
  try {
    auto pending = remoteDataSource_->checkLatestVersion(std::move(currentVersion));
    const AppVersionModel model = co_await std::move(pending);
    co_return success(model.toEntity());
  } catch (const ServerException& error) {
    // Passed on unchanged, as the data source has already worded it; other exceptions get a prefix
    // below.
    co_return failure<AppVersionEntity>(ServerFailure(error.message()));
  } catch (...) {
    co_return failure<AppVersionEntity>(
        ServerFailure("Failed to check for updates: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
