/*
 * Checks the coroutine helpers with short real delays: withTimeout gives the value or, when the
 * limit passes first, nothing, and a Completer hands one value to all its waiters.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/platform/async.h"
#include "support/event_loop.h"

namespace {

QCoro::Task<int> valueAfter(int ms, int value) {
  co_await kv::delay(ms);
  co_return value;
}

TEST(AsyncTest, WithTimeoutGivesTheResultOrNothing) {
  EXPECT_EQ(kvtest::run(kv::withTimeout(valueAfter(5, 7), 500)), std::optional<int>(7));
  EXPECT_EQ(kvtest::run(kv::withTimeout(valueAfter(80, 7), 20)), std::nullopt);
  kvtest::pump(100);  // let the loser finish
}

TEST(AsyncTest, LateResultOfTheLoserIsIgnored) {
  auto result = kvtest::run(kv::withTimeout(valueAfter(40, 1), 10));
  EXPECT_FALSE(result.has_value());
  kvtest::pump(60);  // the late value arrives and is dropped without harm
}

TEST(AsyncTest, CompleterResumesEveryWaiterOnce) {
  kv::Completer<int> completer;
  int sum = 0;
  auto waiter = [&]() -> QCoro::Task<> { sum += co_await completer; };
  auto a = waiter();
  auto b = waiter();
  // complete runs the waiters before it returns, hence 2 x 5 = 10 with no event loop turn. The
  // refused 6 changes nothing, so the late waiter adds 5 again.
  EXPECT_TRUE(completer.complete(5));
  EXPECT_FALSE(completer.complete(6));
  EXPECT_EQ(sum, 10);
  auto late = waiter();  // already completed: resumes at once
  EXPECT_EQ(sum, 15);
}

}  // namespace
