/*
 * Tests that AtomicFileWriter either replaces a file as a whole or leaves it as it was. The
 * fixture starts with a known store.json; a test then writes through writeFile() or through
 * open(), append() and commit(), and compares both the bytes and the folder listing, so a leftover
 * temporary file shows up as an extra name. Failures are real ones from the system: no free
 * descriptor, a simulated full disk, or a folder in the way of the commit.
 */
#include "core/utils/atomic_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>

#include "support/file_bytes.h"
#include "support/full_disk.h"

namespace kv {
namespace {

// No new file descriptor can be opened while it lives.
class ScopedNoFreeDescriptor {
 public:
  // Opening a file yields the lowest free descriptor number, and the soft limit is one above the
  // highest number allowed. If 7 is free, a limit of 7 permits only 0 to 6, so the next open fails
  // with EMFILE while files already open keep working.
  ScopedNoFreeDescriptor() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // The descriptor that the next open would get.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(lowestFree, 0);
    // The limits were saved first, so the destructor is harmless on this path and sets the same
    // values again.
    if (lowestFree < 0) return;
    ::close(lowestFree);
    rlimit limited = saved_;
    // Only the soft limit is lowered; with the hard limit unchanged, an unprivileged process may
    // raise it again in the destructor.
    limited.rlim_cur = static_cast<rlim_t>(lowestFree);
    ::setrlimit(RLIMIT_NOFILE, &limited);
  }
  ~ScopedNoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  // A copy would restore the limit when it died, while the original was still meant to block new
  // descriptors.
  ScopedNoFreeDescriptor(const ScopedNoFreeDescriptor&) = delete;
  ScopedNoFreeDescriptor& operator=(const ScopedNoFreeDescriptor&) = delete;

 private:
  rlimit saved_{};
};

class AtomicFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("store.json");
    kvtest::writeFileBytes(path, kOldBytes);
  }
  QStringList entries() const {
    // Hidden and system entries are included because a temporary file may have a name starting
    // with a dot. The result is sorted by name, so the expected lists are in that order.
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  static constexpr const char* kOldBytes = "{\"old\": true}";
  QTemporaryDir folder;
  QString path;
};

TEST_F(AtomicFileWriterTest, AWholeWriteReplacesTheFileAndLeavesNothingElse) {
  ASSERT_TRUE(AtomicFileWriter::writeFile(path, QByteArray("{\"new\": 1}")).isRight());
  EXPECT_EQ(kvtest::readFileBytes(path), "{\"new\": 1}");
  // Zero bytes must still create a file; an empty write is not the same as no write.
  ASSERT_TRUE(AtomicFileWriter::writeFile(folder.filePath("empty.json"), QByteArray()).isRight());
  EXPECT_TRUE(QFileInfo(folder.filePath("empty.json")).isFile());
  EXPECT_EQ(entries(), (QStringList{"empty.json", "store.json"}));
}

TEST_F(AtomicFileWriterTest, StreamedChunksReplaceTheFileOnlyAtCommit) {
  {
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open().isRight());
    ASSERT_TRUE(writer.append(QByteArray("first,")).isRight());
    ASSERT_TRUE(writer.append(QByteArray(100000, 'x')).isRight());
    // 6 bytes of "first," plus 100000.
    EXPECT_EQ(writer.bytesWritten(), 100006);
    EXPECT_EQ(writer.writtenFileSize(), 100006);
    EXPECT_EQ(kvtest::readFileBytes(path), kOldBytes) << "the old file stays until the commit";
    ASSERT_TRUE(writer.commit().isRight());
  }
  EXPECT_EQ(kvtest::readFileBytes(path), "first," + QByteArray(100000, 'x'));

  // A writer dropped before its commit leaves the file as it was.
  {
    // The block ends without a commit, so the destructor has discarded the new content before the
    // checks below run.
    AtomicFileWriter writer(path);
    ASSERT_TRUE(writer.open().isRight());
    ASSERT_TRUE(writer.append(QByteArray("never")).isRight());
  }
  EXPECT_EQ(kvtest::readFileBytes(path), "first," + QByteArray(100000, 'x'));
  EXPECT_EQ(entries(), QStringList{"store.json"});
}

TEST_F(AtomicFileWriterTest, AnyFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    // Writes `bytes` to the path in some way that fails; gives the writer's result.
    std::function<FileWriteResult(const QString& path, const QByteArray& bytes)> write;
    std::string reason;
  };
  // 65536 bytes, well above the 1000 that the partial write allows.
  const QByteArray bytes(64 * 1024, 'n');
  const std::vector<Case> cases = {
      {"opening",
       [](const QString& target, const QByteArray& data) {
         // Destroyed when the lambda returns, so the limit is back before the loop opens files for
         // its checks.
         ScopedNoFreeDescriptor noDescriptor;
         return AtomicFileWriter::writeFile(target, data);
       },
       qt_error_string(EMFILE).toStdString()},
      {"a small write on a full disk",
       [](const QString& target, const QByteArray&) {
         // Two bytes are few enough to wait in a buffer, so the error may appear only when they
         // are flushed; it must still reach the result.
         kvtest::ScopedFullDisk fullDisk;
         return AtomicFileWriter::writeFile(target, QByteArray("{}"));
       },
       kvtest::ScopedFullDisk::reason()},
      {"a write that only part of fits",
       [](const QString& target, const QByteArray& data) {
         kvtest::ScopedFullDisk fullDisk(1000);
         return AtomicFileWriter::writeFile(target, data);
       },
       kvtest::ScopedFullDisk::reason()},
      {"a later chunk, and the commit after it",
       [](const QString& target, const QByteArray& data) {
         AtomicFileWriter writer(target);
         if (auto opened = writer.open(); opened.isLeft()) return opened;
         if (auto first = writer.append(data); first.isLeft()) return first;
         // The limit equals the first chunk, which is already appended, so only the second one
         // fails.
         kvtest::ScopedFullDisk fullDisk(static_cast<rlim_t>(data.size()));
         const FileWriteResult second = writer.append(data);
         EXPECT_TRUE(second.isLeft());
         // A commit after a failed append must report the failure too; otherwise a truncated file
         // would replace the old one.
         return writer.commit();
       },
       kvtest::ScopedFullDisk::reason()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileWriteResult result = c.write(path, bytes);
    ASSERT_TRUE(result.isLeft()) << "reported success";
    // The result carries the system's own error text, which tells a full disk from a lack of
    // descriptors.
    EXPECT_EQ(result.leftValue().message, c.reason);
    EXPECT_EQ(kvtest::readFileBytes(path), kOldBytes);
    EXPECT_EQ(entries(), QStringList{"store.json"});
  }
}

TEST_F(AtomicFileWriterTest, AFailedCommitLeavesWhatIsInPlaceAndNoTemporaryFile) {
  // The target does not exist when the writer opens, so opening and appending succeed and only the
  // commit can fail.
  const QString target = folder.filePath("target");
  AtomicFileWriter writer(target);
  ASSERT_TRUE(writer.open().isRight());
  ASSERT_TRUE(writer.append(QByteArray("new")).isRight());
  // Something else puts a folder with a file in it where the file should go.
  ASSERT_TRUE(QDir(folder.path()).mkpath("target"));
  kvtest::writeFileBytes(target + "/inside", "kept");
  // A file cannot take the place of a folder, least of all one that is not empty.
  const FileWriteResult committed = writer.commit();
  ASSERT_TRUE(committed.isLeft());
  EXPECT_FALSE(committed.leftValue().message.empty());
  EXPECT_EQ(kvtest::readFileBytes(target + "/inside"), "kept");
  EXPECT_EQ(entries(), (QStringList{"store.json", "target"}));
  EXPECT_EQ(writer.append(QByteArray("more")), committed) << "a failed writer stays failed";
}

TEST_F(AtomicFileWriterTest, TheNewFileKeepsTheOldOnesPermissionsAndALinkKeepsPointingAtIt) {
  const QByteArray name = QFile::encodeName(path);
  ASSERT_EQ(::chmod(name.constData(), 0640), 0);
  ASSERT_TRUE(AtomicFileWriter::writeFile(path, QByteArray("{}")).isRight());
  struct stat written {};
  ASSERT_EQ(::stat(name.constData(), &written), 0);
  // The mask removes the file type bits. With the common umask 022 a new file would get 0644, so
  // 0640 shows that the mode was carried over.
  EXPECT_EQ(written.st_mode & 07777, 0640u);

  const QString link = folder.filePath("link.json");
  ASSERT_TRUE(QFile::link(path, link));
  ASSERT_TRUE(AtomicFileWriter::writeFile(link, QByteArray("{\"through\": 1}")).isRight());
  // Replacing the link itself would turn it into a regular file and leave the old "{}" in
  // store.json.
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(kvtest::readFileBytes(path), "{\"through\": 1}");
  EXPECT_EQ(entries(), (QStringList{"link.json", "store.json"}));
}

TEST_F(AtomicFileWriterTest, AFileInAMissingFolderIsNotCreated) {
  const FileWriteResult result = AtomicFileWriter::writeFile(folder.filePath("missing/store.json"), QByteArray("{}"));
  ASSERT_TRUE(result.isLeft());
  EXPECT_FALSE(result.leftValue().message.empty());
  EXPECT_EQ(entries(), QStringList{"store.json"});
}

}  // namespace
}  // namespace kv
