#pragma once

#include <memory>
#include <string>

#include "features/app_update/domain/repositories/app_update_repository.h"

namespace kv {

struct CheckAppVersionParams {
  std::string currentVersion;
  // "CheckAppVersionParams(currentVersion: ...)".
  std::string toString() const { return "CheckAppVersionParams(currentVersion: " + currentVersion + ")"; }
  bool operator==(const CheckAppVersionParams&) const = default;
};

// Checks the running version's form, then asks the repository for the newest version.
class CheckAppVersionUseCase {
 public:
  explicit CheckAppVersionUseCase(std::shared_ptr<AppUpdateRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~CheckAppVersionUseCase() = default;

  // A ValidationFailure "Invalid version format: <version>" unless the version is three groups
  // of digits joined by points; never raises.
  virtual QCoro::Task<Result<AppVersionEntity>> call(CheckAppVersionParams params);

 private:
  std::shared_ptr<AppUpdateRepository> repository_;
};

}  // namespace kv
