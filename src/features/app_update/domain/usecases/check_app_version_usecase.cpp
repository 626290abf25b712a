/*
 * Validates the running version before the repository is asked, so a malformed one costs no
 * request, and returns errors as failures.
 */
#include "features/app_update/domain/usecases/check_app_version_usecase.h"

#include "core/utils/std_regex.h"

#include "core/platform/text_forms.h"

namespace kv {

QCoro::Task<Result<AppVersionEntity>> CheckAppVersionUseCase::call(CheckAppVersionParams params) {
  // Built once, on the first call. "1.2.3" matches; "1.2" and "1.2.3-beta" do not.
  static const std::regex kVersionPattern(R"(^[0-9]+\.[0-9]+\.[0-9]+$)");
  if (!std::regex_match(params.currentVersion, kVersionPattern)) {
    co_return failure<AppVersionEntity>(ValidationFailure("Invalid version format: " + params.currentVersion));
  }
  try {
    auto pending = repository_->checkForUpdates(params.currentVersion);
    // Awaited inside the try, so that an exception from the pending task is caught here too.
    co_return co_await std::move(pending);
  } catch (...) {
    co_return failure<AppVersionEntity>(
        ServerFailure("Failed to check for updates: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
