#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/services/retry_service.h"
#include "support/event_loop.h"

namespace {

using kv::RetryService;

// Counts attempts; the first `failures` attempts throw "attempt <n>".
struct FlakyOperation {
  int failures = 0;
  std::shared_ptr<int> attempts = std::make_shared<int>(0);

  std::function<QCoro::Task<int>()> asFunction() const {
    return [failures = failures, attempts = attempts]() { return run(failures, attempts); };
  }
  static QCoro::Task<int> run(int failures, std::shared_ptr<int> attempts) {
    int attempt = ++*attempts;
    if (attempt <= failures) throw std::runtime_error("attempt " + std::to_string(attempt));
    co_return 40 + attempt;
  }
};

// Records every wait and returns at once.
struct RecordedDelays {
  std::shared_ptr<std::vector<int64_t>> waits = std::make_shared<std::vector<int64_t>>();
  RetryService::DelayFunction function() const {
    return [waits = waits](int64_t ms) -> QCoro::Task<> {
      waits->push_back(ms);
      co_return;
    };
  }
};

TEST(RetryServiceTest, RetriesWithWaitsGrowingByHalf) {
  struct Case {
    int failures;
    int64_t initialDelay;
    std::vector<int64_t> waits;
    int result;
  };
  const Case cases[] = {
      {0, 1000, {}, 41},           {1, 1000, {1000}, 42},    {2, 1000, {1000, 1500}, 43},
      {2, 2000, {2000, 3000}, 43}, {2, 333, {333, 500}, 43},  // 499.5 rounds away from zero
  };
  for (const auto& c : cases) {
    FlakyOperation operation{c.failures};
    RecordedDelays delays;
    int result = kvtest::run(RetryService::executeWithRetry<int>(operation.asFunction(), c.initialDelay,
                                                                 "camera modules", delays.function()));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(*delays.waits, c.waits);
    EXPECT_EQ(*operation.attempts, c.failures + 1);
  }
}

TEST(RetryServiceTest, TheThirdErrorReachesTheCallerUnchanged) {
  FlakyOperation operation{10};
  RecordedDelays delays;
  try {
    kvtest::run(RetryService::executeWithRetry<int>(operation.asFunction(), 1000, "firmware list", delays.function()));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "attempt 3");
  }
  EXPECT_EQ(*operation.attempts, 3);
  EXPECT_EQ(*delays.waits, (std::vector<int64_t>{1000, 1500}));
}

TEST(RetryServiceTest, AnErrorNamedFinalReachesTheCallerWithoutAnotherAttempt) {
  FlakyOperation operation{10};
  RecordedDelays delays;
  const RetryService::FinalError secondIsFinal = [](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::runtime_error& e) {
      return std::string(e.what()) == "attempt 2";
    }
  };
  try {
    kvtest::run(RetryService::executeWithRetry<int>(operation.asFunction(), 1000, "firmware download",
                                                    delays.function(), secondIsFinal));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "attempt 2");
  }
  EXPECT_EQ(*operation.attempts, 2);
  EXPECT_EQ(*delays.waits, (std::vector<int64_t>{1000}));
}

TEST(RetryServiceTest, OperationsWithoutResultAndRealTimers) {
  auto attempts = std::make_shared<int>(0);
  std::function<QCoro::Task<>()> operation = [attempts]() -> QCoro::Task<> {
    if (++*attempts < 3) throw std::runtime_error("not yet");
    co_return;
  };
  // Real (kv::delay) waits of 1 and 2 ms.
  kvtest::run(RetryService::executeWithRetry<void>(operation, 1, "version file"));
  EXPECT_EQ(*attempts, 3);
}

}  // namespace
