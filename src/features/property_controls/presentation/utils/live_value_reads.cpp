/*
 * Runs a camera's exposure or gain read against a deadline, through one shared helper, so that
 * both reads end the same way.
 */
#include "features/property_controls/presentation/utils/live_value_reads.h"

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/async.h"

namespace kv {

namespace {

QCoro::Task<KyResult<int>> bounded(QCoro::Task<KyResult<int>> read, int timeoutMs) {
  std::optional<KyResult<int>> result = co_await withTimeout(std::move(read), timeoutMs);
  // An empty optional means the time ran out; a read that failed by itself arrives as a result and
  // passes through unchanged.
  if (!result) co_return KyResult<int>::failure("Camera disconnected - timeout");
  co_return std::move(*result);
}

}  // namespace

QCoro::Task<KyResult<int>> readCurrentExposure(KyCameraHandle handle, int timeoutMs) {
  return bounded(KoviraSDKService::getCurrentExposure(handle), timeoutMs);
}

QCoro::Task<KyResult<int>> readCurrentGain(KyCameraHandle handle, int timeoutMs) {
  return bounded(KoviraSDKService::getCurrentGain(handle), timeoutMs);
}

}  // namespace kv
