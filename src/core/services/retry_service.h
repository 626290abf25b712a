#pragma once

#include <qcoro/qcorotask.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "core/platform/async.h"
#include "core/utils/app_log.h"

namespace kv {

// Repeats an asynchronous operation with growing waits between attempts.
class RetryService {
 public:
  static constexpr int kMaxAttempts = 3;

  // Waits the given number of milliseconds; kv::delay unless a test injects another.
  using DelayFunction = std::function<QCoro::Task<>(int64_t ms)>;
  // True for an error that no further attempt could mend.
  using FinalError = std::function<bool(const std::exception_ptr& error)>;

  // The wait that follows `waitMs`: 1.5 times it, rounded to the nearest millisecond (halves
  // away from zero).
  static int64_t nextDelay(int64_t waitMs) { return std::llround(static_cast<double>(waitMs) * 1.5); }

  // Runs `operation` at most three times and returns its first result. After a failed attempt it
  // waits (initialDelayMs, then 1.5 times the previous wait); the third attempt's error is
  // rethrown unchanged. Every kind of error counts as a failed attempt; one that `isFinal` names
  // is rethrown at once, without a wait or another attempt.
  template <class T>
  static QCoro::Task<T> executeWithRetry(std::function<QCoro::Task<T>()> operation, int64_t initialDelayMs,
                                         std::string operationName, DelayFunction delayFunction = DelayFunction(),
                                         FinalError isFinal = FinalError()) {
    int64_t wait = initialDelayMs;
    for (int attempt = 1;; ++attempt) {
      std::exception_ptr error;
      try {
        if constexpr (std::is_void_v<T>) {
          co_await operation();
          co_return;
        } else {
          co_return co_await operation();
        }
      } catch (...) {
        error = std::current_exception();
      }
      if (attempt >= kMaxAttempts || (isFinal && isFinal(error))) std::rethrow_exception(error);
      devLog("Attempt " + std::to_string(attempt) + " of " + std::to_string(kMaxAttempts) + " for " + operationName +
                 " failed, retrying in " + std::to_string(wait) + "ms",
             "RetryService");
      if (delayFunction) {
        co_await delayFunction(wait);
      } else {
        co_await delay(static_cast<int>(wait));
      }
      wait = nextDelay(wait);
    }
  }
};

}  // namespace kv
