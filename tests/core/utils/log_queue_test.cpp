/*
 * Checks the queue that holds log entries until they are written, limited both in entry count and
 * in total size. The tests fill it up to a limit, add one more entry and compare what was evicted,
 * what the outcome reports and whether the byte total still matches the content. The last test
 * takes a whole batch out and puts the unfinished part back in front.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utils/log_queue.h"

namespace {

using kv::LogEntry;
using kv::LogLevel;
using kv::LogQueue;

// The size is set by hand instead of being counted from the message, so short messages can fill
// the memory limit.
LogEntry entry(const std::string& message, int64_t size = 10, LogLevel level = LogLevel::info) {
  LogEntry e;
  e.message = message;
  e.level = level;
  e.tag = "T";
  e.size = size;
  return e;
}

std::vector<std::string> messages(const LogQueue& queue) {
  std::vector<std::string> out;
  for (const auto& e : queue.entries()) out.push_back(e.message);
  return out;
}

// Fills the queue with `count` info entries named "0", "1", ...
void fill(LogQueue& queue, int count, int64_t size = 10) {
  // A failed ASSERT leaves only this helper, not the calling test, so callers also check the
  // resulting size, bytes or content.
  for (int i = 0; i < count; ++i) ASSERT_TRUE(queue.add(entry(std::to_string(i), size)).appendedWithoutOverflow);
}

TEST(LogQueueTest, FullQueueWithoutDebugEntriesEvictsTheOldest) {
  LogQueue queue;
  fill(queue, 1000);
  auto outcome = queue.add(entry("new"));
  EXPECT_TRUE(outcome.appended);
  EXPECT_FALSE(outcome.appendedWithoutOverflow);
  // Entry "0" makes way for "new": the count stays at 1000 and the bytes at 10,000.
  EXPECT_EQ(outcome.evicted, 1);
  EXPECT_EQ(queue.size(), 1000u);
  EXPECT_EQ(queue.entries().front().message, "1");
  EXPECT_EQ(queue.entries().back().message, "new");
  EXPECT_EQ(queue.bytes(), 1000 * 10);
}

TEST(LogQueueTest, Above800EntriesTheNewestDebugEntryGoesFirst) {
  LogQueue queue;
  queue.add(entry("old debug", 10, LogLevel::debug));
  fill(queue, 500);
  queue.add(entry("new debug", 10, LogLevel::debug));
  fill(queue, 498);
  // 1 + 500 + 1 + 498 entries bring the queue to its limit, with one debug entry at the front and
  // one in the middle. The one in the middle has to go, although the one in front is older.
  ASSERT_EQ(queue.size(), 1000u);
  auto outcome = queue.add(entry("new"));
  EXPECT_TRUE(outcome.appended);
  auto all = messages(queue);
  EXPECT_EQ(std::count(all.begin(), all.end(), "new debug"), 0);
  EXPECT_EQ(all.front(), "old debug");
  EXPECT_EQ(all.back(), "new");
}

TEST(LogQueueTest, AtOrBelow800EntriesTheOldestGoesEvenWhenDebugEntriesWait) {
  LogQueue queue;
  // 800 entries that fill the memory limit exactly; one of them is debug.
  const int64_t size = LogQueue::kMemoryLimit / 800;
  queue.add(entry("first", size));
  queue.add(entry("debug", size, LogLevel::debug));
  fill(queue, 798, size);
  // 1 + 1 + 798 = 800 entries is not above 800, so waiting debug entries get no special treatment
  // and "first" is evicted. The new entry has the same size, so the total does not change.
  ASSERT_EQ(queue.bytes(), 800 * size);
  auto outcome = queue.add(entry("new", size));
  EXPECT_TRUE(outcome.appended);
  EXPECT_EQ(outcome.evicted, 1);
  EXPECT_EQ(queue.entries().front().message, "debug");
  EXPECT_EQ(queue.bytes(), 800 * size);
}

TEST(LogQueueTest, EntryTooLargeForTheLimitEvictsOneAndIsRefused) {
  LogQueue queue;
  fill(queue, 3);
  auto outcome = queue.add(entry("huge", LogQueue::kMemoryLimit + 1));
  EXPECT_FALSE(outcome.appended);
  // Eviction stops after one entry even though the new one still does not fit. Entry "0" is lost
  // all the same, and two entries of 10 bytes remain.
  EXPECT_EQ(outcome.evicted, 1);
  EXPECT_EQ(messages(queue), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(queue.bytes(), 20);

  LogQueue empty;
  auto none = empty.add(entry("huge", LogQueue::kMemoryLimit + 1));
  EXPECT_FALSE(none.appended);
  EXPECT_EQ(none.evicted, 0);
  // Exactly at the limit fits.
  EXPECT_TRUE(empty.add(entry("limit", LogQueue::kMemoryLimit)).appendedWithoutOverflow);
}

TEST(LogQueueTest, RequeuedEntriesGoBackAheadOfNewerOnesWithoutLimits) {
  LogQueue queue;
  fill(queue, 3);
  auto batch = queue.takeAll();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.bytes(), 0);
  queue.add(entry("meanwhile"));
  // Puts back all but the first entry of the batch, as after a write that failed at the second.
  // They must come before "meanwhile" to keep the time order, and their 20 bytes are added to its
  // 10.
  queue.requeueFront(batch.begin() + 1, batch.end());
  EXPECT_EQ(messages(queue), (std::vector<std::string>{"1", "2", "meanwhile"}));
  EXPECT_EQ(queue.bytes(), 30);
}

}  // namespace
