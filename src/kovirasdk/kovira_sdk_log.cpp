/*
 * Writes camera SDK entries to the application log and then shows them to an optional observer,
 * which is guarded by a mutex.
 */
#include "kovirasdk/kovira_sdk_log.h"

#include <memory>
#include <mutex>

namespace kv {
namespace {

std::mutex observerMutex;
std::shared_ptr<std::function<void(const KovirasdkLogEntry&)>> observer;

}  // namespace

void kovirasdkLog(LogLevel level, const std::string& message, const std::optional<std::string>& error,
                  const LogData& data) {
  devLog(message, kKoviraSDKServiceTag, level, error, data);
  std::shared_ptr<std::function<void(const KovirasdkLogEntry&)>> current;
  {
    // Only the pointer is copied under the lock. The observer runs after it is released, so it may
    // replace itself without deadlock, and the copy keeps it alive meanwhile.
    std::lock_guard lock(observerMutex);
    current = observer;
  }
  if (current && *current) (*current)(KovirasdkLogEntry{level, message, error, data});
}

void setKovirasdkLogObserverForTesting(std::function<void(const KovirasdkLogEntry&)> fn) {
  std::lock_guard lock(observerMutex);
  observer = fn ? std::make_shared<std::function<void(const KovirasdkLogEntry&)>>(std::move(fn)) : nullptr;
}

}  // namespace kv
