/*
 * Forwards property reads, range queries and writes to KoviraSDKService and turns its result
 * objects into plain values or exceptions. Calls that return data pass through callWithData and
 * writes through callWithStatus, so failures leave with the same prefix. Range queries add rangeOf
 * on top, and ISP writes are first wrapped in a time limit. That limit is the one piece of shared
 * state, common to all instances.
 */
#include "features/property_controls/data/datasources/property_remote_data_sources.h"

#include <atomic>

#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/async.h"
#include "core/platform/text_forms.h"

namespace kv {
namespace {

constexpr int kIspWriteTimeoutDefaultMs = 2000;
// Atomic, so the limit can be changed on one thread while a write on another reads it.
std::atomic<int> ispWriteTimeoutMs{kIspWriteTimeoutDefaultMs};

// A call with data: the data, or an exception with the failure's text (or "Failed to <name>");
// anything raised becomes "Error during <name>: <text>".
QCoro::Task<json> callWithData(QCoro::Task<KyResult<json>> call, std::string name) {
  std::string error;
  try {
    KyResult<json> result = co_await std::move(call);
    // Success without data is treated as a failure, because the caller is promised a map.
    if (result.isSuccess() && result.data()) co_return *result.data();
    // Thrown inside the try on purpose: the handler below catches it too, so SDK failures and
    // raised errors get the same "Error during" prefix.
    throw Exception(result.error().value_or("Failed to " + name));
  } catch (...) {
    error = errorText(std::current_exception());
  }
  throw Exception("Error during " + name + ": " + error);
}

// Same scheme as callWithData, for replies that carry only success or failure.
QCoro::Task<> callWithStatus(QCoro::Task<KyStatusResult> call, std::string name) {
  std::string error;
  try {
    KyStatusResult result = co_await std::move(call);
    if (result.isSuccess()) co_return;
    throw Exception(result.error().value_or("Failed to " + name));
  } catch (...) {
    error = errorText(std::current_exception());
  }
  throw Exception("Error during " + name + ": " + error);
}

// The ISP write bounded by the data source's own limit.
QCoro::Task<KyStatusResult> boundedIspWrite(KyCameraHandle handle, KyIspImageProperties property, int value,
                                            std::string name) {
  // An empty optional means the time ran out, whereas an SDK failure arrives as a filled result.
  // The limit is read once per write, so a later change affects only later writes.
  std::optional<KyStatusResult> result =
      co_await withTimeout(KoviraSDKService::setIspProperty(handle, property, value), ispWriteTimeoutMs.load());
  if (!result) throw Exception("Timeout: " + name + " did not complete within 2 seconds");
  co_return std::move(*result);
}

// Adds no error handling of its own: the task passed in already raises prefixed errors, and
// wrapping again would double the prefix.
QCoro::Task<PropertyRangeModel> rangeOf(QCoro::Task<json> call) {
  json map = co_await std::move(call);
  co_return PropertyRangeModel::fromSdkResponse(map);
}

}  // namespace

QCoro::Task<json> UvcPropertyRemoteDataSourceImpl::getUvcProperty(KyCameraHandle handle,
                                                                  KyUvcImageProperties property) {
  return callWithData(KoviraSDKService::getUvcProperty(handle, property), "get UVC property " + memberName(property));
}
QCoro::Task<PropertyRangeModel> UvcPropertyRemoteDataSourceImpl::getUvcPropertyRange(KyCameraHandle handle,
                                                                                     KyUvcImageProperties property) {
  return rangeOf(callWithData(KoviraSDKService::getUvcPropertyRange(handle, property),
                              "get UVC property range for " + memberName(property)));
}
QCoro::Task<> UvcPropertyRemoteDataSourceImpl::setUvcProperty(KyCameraHandle handle, KyUvcImageProperties property,
                                                              int value, int flag) {
  return callWithStatus(KoviraSDKService::setUvcProperty(handle, property, value, flag),
                        "set UVC property " + memberName(property));
}

QCoro::Task<json> IspPropertyRemoteDataSourceImpl::getIspProperty(KyCameraHandle handle,
                                                                  KyIspImageProperties property) {
  return callWithData(KoviraSDKService::getIspProperty(handle, property), "get ISP property " + memberName(property));
}
QCoro::Task<PropertyRangeModel> IspPropertyRemoteDataSourceImpl::getIspPropertyRange(KyCameraHandle handle,
                                                                                     KyIspImageProperties property) {
  return rangeOf(callWithData(KoviraSDKService::getIspPropertyRange(handle, property),
                              "get ISP property range for " + memberName(property)));
}
QCoro::Task<> IspPropertyRemoteDataSourceImpl::setIspProperty(KyCameraHandle handle, KyIspImageProperties property,
                                                              int value) {
  // The name goes to both layers, so a timeout reads "Error during set ISP property …: Timeout:
  // set ISP property … did not complete within 2 seconds".
  const std::string name = "set ISP property " + memberName(property);
  return callWithStatus(boundedIspWrite(handle, property, value, name), name);
}

void IspPropertyRemoteDataSourceImpl::setWriteTimeoutMsForTesting(int ms) {
  // With 50 the next writes get 50 ms; with 0 or -1 they get 2000 ms again.
  ispWriteTimeoutMs.store(ms > 0 ? ms : kIspWriteTimeoutDefaultMs);
}

}  // namespace kv
