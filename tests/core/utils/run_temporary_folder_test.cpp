/*
 * Exercises the clean-up of temporary folders that ended runs left behind, against real
 * directories. One test fills a private parent with a folder for each kind of owner line and calls
 * the clean-up directly; the other plants a leftover in the system's temporary path and drives the
 * coroutine while file access is held. Both also check that the running process keeps its own
 * folder, which the fixture removes after each test.
 */
#include "core/utils/run_temporary_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"
#include "support/run_folders.h"

namespace kv {
namespace {

class RunTemporaryFolderTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended a test early, so a failed test does not leave this run's
  // folder in place for the next one.
  void TearDown() override { RunTemporaryFolder::remove(); }
};

// Only a folder of ours whose process is known to have ended goes: one of a process that runs, one
// that names no process, one of another program and a link stay.
TEST_F(RunTemporaryFolderTest, TheFoldersOfEndedRunsGoAndEveryOtherStays) {
  const QByteArray own = kvtest::ownerLineOfThisProcess();
  const QList<QByteArray> parts = own.split(' ');
  // The table below rebuilds owner lines from these three parts, so a line of another shape has to
  // stop the test here, before an index goes out of range.
  ASSERT_EQ(parts.size(), 3) << own.toStdString();
  EXPECT_EQ(parts[0].toLongLong(), ::getpid());
  EXPECT_FALSE(parts[1].isEmpty());
  EXPECT_FALSE(parts[2].isEmpty());

  QTemporaryDir parent;
  const QByteArray ended = kvtest::ownerLineOf(kvtest::endedProcess());
  struct Case {
    const char* what;
    QString name;
    QByteArray owner;  // null: no owner file
    bool removed;
  };
  // With an own line of "4242 999 abc", the third row becomes "4242 1 abc" and the fourth keeps
  // "4242 999" but changes the last part. The process number is that of a running process in both,
  // yet the line as a whole no longer names it, so both folders go.
  const Case cases[] = {
      {"a process that has ended", "KoviraViewer-Ab12Cd", ended, true},
      {"this process", "KoviraViewer-Ef34Gh", own, false},
      {"this number in a process started later", "KoviraViewer-Ij56Kl", parts[0] + " 1 " + parts[2], true},
      {"an earlier boot", "KoviraViewer-Mn78Op", parts[0] + " " + parts[1] + " 00000000-0000-0000-0000-0", true},
      {"no owner file", "KoviraViewer-Qr90St", QByteArray(), false},
      {"an owner file that names nothing", "KoviraViewer-Uv12Wx", "not a process", false},
      {"another program's folder", "Other-Yz34Ab", ended, false},
      {"a longer name", "KoviraViewer-Cd56Ef-old", ended, false},
  };
  for (const Case& c : cases) kvtest::makeRunFolder(parent.path(), c.name, c.owner);
  // The target lies outside the scanned parent and has an ended process as its owner, so being
  // reached through a link is the one thing that keeps it.
  QTemporaryDir elsewhere;
  const QString target = kvtest::makeRunFolder(elsewhere.path(), "KoviraViewer-Gh78Ij", ended);
  ASSERT_TRUE(QFile::link(target, parent.path() + "/KoviraViewer-Gh78Ij"));

  const QStringList removed = RunTemporaryFolder::removeFoldersOfEndedRuns(parent.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = parent.path() + "/" + c.name;
    EXPECT_EQ(removed.contains(path), c.removed);
    EXPECT_EQ(QFileInfo::exists(path), !c.removed);
  }
  // Three rows expect removal; the count also catches the link, which the loop does not look at.
  EXPECT_EQ(removed.size(), 3);
  EXPECT_TRUE(QFileInfo::exists(target + "/" + RunTemporaryFolder::kOwnerFileName)) << "a link is not followed";
  EXPECT_TRUE(QFileInfo::exists(RunTemporaryFolder::path())) << "this run's own folder stays";
}

// Each check of the run's folder touches the file system: it is made and looked at on a pool
// thread, never on the window's.
TEST_F(RunTemporaryFolderTest, TheLeftoversOfEndedRunsAreLookedForOffTheWindowThreadAndLogged) {
  kvtest::LogCapture log;
  const QString parent = QDir::tempPath();
  const QString ended =
      kvtest::makeRunFolder(parent, "KoviraViewer-Kl90Mn", kvtest::ownerLineOf(kvtest::endedProcess()));
  const QString running = RunTemporaryFolder::path();
  {
    kvtest::HeldFileSystem held({parent});
    bool done = false;
    // The flag comes in as a parameter because a coroutine keeps its parameters in its own frame,
    // while captures would die with the temporary closure at the end of this statement.
    auto removing = [](bool* finished) -> QCoro::Task<> {
      co_await RunTemporaryFolder::removeLeftByEndedRuns();
      *finished = true;
    }(&done);
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    EXPECT_FALSE(held.touchedOnWindowThread());
    EXPECT_TRUE(QFileInfo::exists(ended));
    held.release();
    ASSERT_TRUE(kvtest::waitUntil([&] { return done; }, 30000));
  }
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_TRUE(QFileInfo::exists(running));
  EXPECT_EQ(log.messages("RunTemporaryFolder"),
            std::vector<std::string>{"Removed the temporary folder of an ended run: " + ended.toStdString()});
}

}  // namespace
}  // namespace kv
