#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "core/errors/failures.h"
#include "features/app_update/domain/entities/app_version_entity.h"

namespace kv {

class AppUpdateRepository {
 public:
  virtual ~AppUpdateRepository() = default;
  // A ServerFailure or the newest version; never raises.
  virtual QCoro::Task<Result<AppVersionEntity>> checkForUpdates(std::string currentVersion) = 0;
};

}  // namespace kv
