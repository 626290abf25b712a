/*
 * Checks that SnackbarQueue shows one message at a time, each for its full duration, and then
 * becomes empty. ManualClock takes the scheduler's place, so a test ends a message by hand:
 * enqueue() leads to a scheduled callback, and elapse() runs it to bring up the next.
 */
#include <gtest/gtest.h>

#include "presentation/services/snackbar_queue.h"

namespace kv {
namespace {

// A scheduler that keeps the pending callbacks so the test steps time by hand.
struct ManualClock {
  struct Pending {
    int ms;
    std::function<void()> done;
  };
  std::vector<Pending> pending;
  SnackbarQueue::Scheduler scheduler() {
    // The returned function points back at this clock, so the clock has to outlive the queue. The
    // tests declare it first for that reason.
    return [this](int ms, std::function<void()> done) { pending.push_back({ms, std::move(done)}); };
  }
  void elapse() {
    // The callback is taken out and its entry erased before it runs, because it may schedule the
    // next message and so change this vector. An empty list is not allowed here.
    auto next = std::move(pending.front());
    pending.erase(pending.begin());
    next.done();
  }
};

TEST(SnackbarQueueTest, ShowsMessagesOneAfterAnotherForTheirDuration) {
  ManualClock clock;
  SnackbarQueue queue;
  queue.setScheduler(clock.scheduler());
  std::vector<std::optional<QString>> shown;
  QObject::connect(&queue, &SnackbarQueue::currentChanged, [&] {
    shown.push_back(queue.current() ? std::optional<QString>(queue.current()->message) : std::nullopt);
  });

  queue.enqueue({"first", QColor(0xF44336), std::nullopt});
  queue.enqueue({"second", QColor(0x4CAF50), std::nullopt});
  EXPECT_EQ(queue.current()->message, "first");
  // The message on show is not counted as pending.
  EXPECT_EQ(queue.pendingCount(), 1);
  // Only the shown message has a timer. The second gets its own 2000 ms when its turn comes, so
  // waiting costs it no time.
  ASSERT_EQ(clock.pending.size(), 1u);
  EXPECT_EQ(clock.pending[0].ms, 2000);

  clock.elapse();
  EXPECT_EQ(queue.current()->message, "second");
  ASSERT_EQ(clock.pending.size(), 1u);
  EXPECT_EQ(clock.pending[0].ms, 2000);

  clock.elapse();
  EXPECT_FALSE(queue.current().has_value());
  EXPECT_TRUE(clock.pending.empty());
  EXPECT_EQ(shown, (std::vector<std::optional<QString>>{QString("first"), QString("second"), std::nullopt}));
}

TEST(SnackbarQueueTest, AMessageAfterTheQueueEmptiedIsShownAtOnce) {
  ManualClock clock;
  SnackbarQueue queue;
  queue.setScheduler(clock.scheduler());
  queue.enqueue({"a", Qt::red, std::nullopt});
  clock.elapse();
  queue.enqueue({"b", Qt::red, SnackBarBehavior::floating});
  ASSERT_TRUE(queue.current().has_value());
  EXPECT_EQ(queue.current()->behavior, SnackBarBehavior::floating);
}

}  // namespace
}  // namespace kv
