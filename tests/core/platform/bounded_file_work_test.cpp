#include "core/platform/bounded_file_work.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/file_work_pool.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/started_task.h"

namespace kv {
namespace {

using kvtest::StartedTask;

constexpr const char* kHeld = "/held";

QCoro::Task<FileWorkResult<int>> answerOf(QString path, int value) {
  return runFileWork(path, [value] { return value; });
}

// Every stuck operation of a test has ended before the next test.
class BoundedFileWorkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    held.release();
    EXPECT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }));
  }
  kvtest::HeldFileSystem held{{kHeld}};
};

TEST_F(BoundedFileWorkTest, AnOperationPastItsLimitGivesATimeOutNamingTheFileAndItsLateValueIsDropped) {
  StartedTask<FileWorkResult<int>> stuck(answerOf(QString(kHeld) + "/profiles.json", 1));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(stuck.done());
  EXPECT_FALSE(held.touchedOnWindowThread());
  expireFileWorkForTesting();
  ASSERT_TRUE(stuck.waitDone());
  ASSERT_TRUE(stuck.value().isLeft());
  EXPECT_EQ(stuck.value().leftValue().message(), "/held/profiles.json: the file system did not answer within 10 s");
  EXPECT_EQ(stuckFileWorkCount(), 1);
  held.release();
  EXPECT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }));
  EXPECT_TRUE(stuck.value().isLeft());

  // In time: the value, and what the operation raised.
  EXPECT_EQ(kvtest::run(answerOf("/elsewhere", 7)).rightValue(), 7);
  EXPECT_THROW(kvtest::run(runFileWork(QString("/elsewhere"), []() -> int { throw std::runtime_error("unreadable"); })),
               std::runtime_error);
}

TEST_F(BoundedFileWorkTest, OperationsStuckOnEveryThreadLeaveThreadsForNewWork) {
  const int own = fileWorkPool()->maxThreadCount();
  std::vector<std::unique_ptr<StartedTask<FileWorkResult<int>>>> stuck;
  for (int i = 0; i < own; ++i) {
    stuck.push_back(std::make_unique<StartedTask<FileWorkResult<int>>>(
        answerOf(QString(kHeld) + "/import_" + QString::number(i) + ".json", i)));
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == own; }));
  expireFileWorkForTesting();
  for (const auto& task : stuck) {
    ASSERT_TRUE(task->waitDone());
    EXPECT_TRUE(task->value().isLeft());
  }
  EXPECT_EQ(fileWorkPool()->maxThreadCount(), own + std::min(own, kMaxStuckFileWorkThreads));

  // Every thread of the pool's own is held, and new work still runs.
  StartedTask<FileWorkResult<int>> listing(answerOf("/home/user", 42));
  ASSERT_TRUE(listing.waitDone());
  EXPECT_EQ(listing.value().rightValue(), 42);

  // The threads taken on go again once the stuck ones end.
  held.release();
  EXPECT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }));
  EXPECT_EQ(fileWorkPool()->maxThreadCount(), own);
}

TEST_F(BoundedFileWorkTest, ASequenceRunsInCallOrderAndWhatWaitsBehindAStuckOneTimesOutWithoutRunning) {
  FileWorkSequence sequence;
  std::vector<int> ran;  // only touched by one operation at a time
  auto step = [&](const QString& path, int n) {
    return sequence.run(path, [&ran, n] {
      ran.push_back(n);
      return n;
    });
  };
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(kvtest::run(step("/store", n)).rightValue(), n);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

  StartedTask<FileWorkResult<int>> stuck(step(QString(kHeld) + "/profiles.json", 4));
  StartedTask<FileWorkResult<int>> behind(step(QString(kHeld) + "/profiles.json", 5));
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  kvtest::pump(20);
  EXPECT_EQ(held.operations(), 1) << "the second waits for its turn, off the pool";
  expireFileWorkForTesting();
  ASSERT_TRUE(stuck.waitDone());
  ASSERT_TRUE(behind.waitDone());
  EXPECT_TRUE(stuck.value().isLeft());
  EXPECT_TRUE(behind.value().isLeft());
  EXPECT_EQ(stuckFileWorkCount(), 1) << "only the running one holds a thread";

  // Once the stuck one ends, the sequence goes on; the one that timed out while waiting never runs.
  held.release();
  EXPECT_EQ(kvtest::run(step("/store", 6)).rightValue(), 6);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 6}));
}

TEST_F(BoundedFileWorkTest, WorkAtThePoolsCapEndsInItsTimeSayingThatItNeverStarted) {
  // Every thread the pool may take is held: its own and the extra ones for stuck operations.
  const int cap = fileWorkPool()->maxThreadCount() + kMaxStuckFileWorkThreads;
  std::vector<std::unique_ptr<StartedTask<FileWorkResult<int>>>> stuck;
  while (stuckFileWorkCount() < cap) {
    const int threads = fileWorkPool()->maxThreadCount();
    while (static_cast<int>(stuck.size()) < threads) {
      stuck.push_back(std::make_unique<StartedTask<FileWorkResult<int>>>(
          answerOf(QString(kHeld) + "/import_" + QString::number(stuck.size()) + ".json", 0)));
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == threads; }, 30000));
    expireFileWorkForTesting();
  }
  ASSERT_EQ(fileWorkPool()->maxThreadCount(), cap);
  const std::string reason = " earlier file operations do not answer";

  // Its own time limit ends it, naming its own path and why it was not reached.
  StartedTask<FileWorkResult<int>> listing(runFileWork(
      QString("/home/user"), [] { return 1; }, 200));
  ASSERT_TRUE(listing.waitDone(30000));
  ASSERT_TRUE(listing.value().isLeft());
  EXPECT_EQ(listing.value().leftValue().message(),
            "/home/user: not reached within 200 ms: " + std::to_string(cap) + reason);

  // So do the operations of a sequence, the one given to the pool and the one behind it.
  FileWorkSequence sequence;
  StartedTask<FileWorkResult<int>> first(sequence.run(QString("/store/profiles.json"), [] { return 1; }));
  StartedTask<FileWorkResult<int>> second(sequence.run(QString("/store/profiles.json"), [] { return 2; }));
  expireFileWorkForTesting();
  ASSERT_TRUE(first.waitDone());
  ASSERT_TRUE(second.waitDone());
  const std::string notReached = "/store/profiles.json: not reached within 10 s: " + std::to_string(cap) + reason;
  EXPECT_EQ(first.value().leftValue().message(), notReached);
  EXPECT_EQ(second.value().leftValue().message(), notReached);

  // Once the file system answers, the pool and the sequence work again.
  held.release();
  ASSERT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }, 30000));
  EXPECT_EQ(kvtest::run(sequence.run(QString("/store/profiles.json"), [] { return 3; })).rightValue(), 3);
  EXPECT_EQ(kvtest::run(answerOf("/home/user", 4)).rightValue(), 4);
}

// An operation puts its change in place only while its caller still waits: a time-out that came
// first leaves the commit unclaimed; one that comes while the commit is under way says so.
TEST(FileWorkCommitTest, ACommitIsClaimedOnlyBeforeTheTimeOutAndATimeOutDuringItSaysSo) {
  struct Case {
    const char* name;
    FileWorkStep heldStep;
    std::string message;
    bool claimed;
  };
  const QString file = QString(kHeld) + "/profiles.json";
  const std::vector<Case> cases = {
      {"held before its commit", FileWorkStep::write, "/held/profiles.json: the file system did not answer within 10 s",
       false},
      {"held in its commit", FileWorkStep::commit,
       "/held/profiles.json: the file system did not answer within 10 s while the change was put in place; it may "
       "still take effect",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::HeldFileSystem held({kHeld}, c.heldStep);
    auto claimed = std::make_shared<std::atomic<int>>(-1);
    StartedTask<FileWorkResult<int>> writing(runFileWork(file, [file, claimed] {
      fileWorkStepReached(FileWorkStep::write, file);
      const FileWorkCommit commit(file);
      claimed->store(commit.claimed() ? 1 : 0);
      return 0;
    }));
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    expireFileWorkForTesting();
    ASSERT_TRUE(writing.waitDone());
    ASSERT_TRUE(writing.value().isLeft());
    EXPECT_EQ(writing.value().leftValue().message(), c.message);
    held.release();
    ASSERT_TRUE(kvtest::waitUntil([] { return stuckFileWorkCount() == 0; }));
    EXPECT_EQ(claimed->load(), c.claimed ? 1 : 0);
  }
  // Off the pool a commit is always claimed.
  EXPECT_TRUE(FileWorkCommit(file).claimed());
}

}  // namespace
}  // namespace kv
